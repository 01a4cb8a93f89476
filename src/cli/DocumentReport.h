#pragma once
// What the `info` and `index` steps report of a ready document (GUI thread, after OnReady).
#include <QByteArray>
#include <QString>

class Twavefile;

class DocumentReport {
public:
    // One JSON object on one line (no newline), keys in this order: source, channels, rate,
    // samples (frames), duration (seconds), data_size (bytes), source_bits, peaks (one per
    // channel, 0..32768), max_peak, max_level (dB, -90 = silence), modified, can_undo, can_redo,
    // tags (an object of the set fields by TAudioTags::keys(), plus "cover" with its "mime" and
    // "bytes" when there is a picture), markers and regions (as in markersJson).
    static QString infoJson(const Twavefile &Doc);
    // The markers and regions as one JSON object on one line: "markers" (each with name, frame
    // and seconds) and "regions" (each with name, start, end and length in frames, and start and
    // end in seconds), in time order.
    static QString markersJson(const Twavefile &Doc);
    // The figures of the last loudness measurement as one JSON object on one line: start and
    // frames (the measured range), integrated_lufs, loudness_range_lu, max_momentary_lufs,
    // max_short_term_lufs, true_peak_dbtp, true_peak_frame (from the document's start),
    // sample_peak_dbfs; levels to 0.01. A figure the signal does not have is null, never -inf
    // or nan; without integrated loudness a "note" says why.
    static QString loudnessJson(const Twavefile &Doc);
    // Writes the peak index as raw little-endian int16 pairs (min, max) in index order
    // (block × channels + channel). Returns '' on success, else the reason it failed; then an
    // existing FILE is as it was and a new one is not created.
    static QString writeIndex(const Twavefile &Doc, const QString &FileName);
    // Writes the markers and regions as label text (TLabelText), as writeIndex writes.
    static QString writeLabels(const Twavefile &Doc, const QString &FileName);

private:
    // Bytes written into FileName as writeIndex describes; '' or the reason it failed.
    static QString writeFile(const QString &FileName, const QByteArray &Bytes);
};
