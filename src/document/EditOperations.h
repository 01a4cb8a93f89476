#pragma once
// Operations 6 to 10: cut, copy, paste, delete and insert silence. Each length-changing one is a
// rewrite: a complete new store file, the old one becoming the newest undo entry.
class Twavefile;

class EditOperations {
public:
    // All on the worker thread; inputs are the document's RangeStart, RangeStop, SilenceLength.
    static void Cut(Twavefile &Doc);
    static void Copy(Twavefile &Doc);
    static void Paste(Twavefile &Doc);
    static void Delete(Twavefile &Doc);
    static void InsertSilence(Twavefile &Doc);
};
