#pragma once
// Operations 6 to 10: cut, copy, paste, delete and insert silence. Each length-changing one is a
// rewrite: a complete new store file, the old one becoming the newest undo entry.
#include "core/IndexScan.h"

#include <functional>
#include <vector>

class TMarkerList;
class Twavefile;

class EditOperations {
public:
    // All on the worker thread; inputs are the document's RangeStart, RangeStop, SilenceLength.
    static void Cut(Twavefile &Doc);
    static void Copy(Twavefile &Doc);
    static void Paste(Twavefile &Doc);
    static void Delete(Twavefile &Doc);
    static void InsertSilence(Twavefile &Doc);
    // Worker thread: a new state made of Pieces of the current store (Source -1: silence), the
    // index taken over where whole blocks stay, MarkerChange applied to the markers; one undo step.
    static void RewritePieces(Twavefile &Doc, const std::vector<IndexScan::Piece> &Pieces,
                              std::function<void(TMarkerList &)> MarkerChange);
};
