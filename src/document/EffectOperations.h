#pragma once
// Operations 11 to 16: normalize, fade in, fade out, reverse, invert and amplify, each a rewrite.
class Twavefile;

class EffectOperations {
public:
    // All on the worker thread; inputs are the document's NormLevel, Factor and range fields
    // (RangeStart … RangeStop, frames, half-open; every effect leaves frames outside it as they
    // are). Normalize brings the peak of the range to NormLevel percent.
    static void Normalize(Twavefile &Doc);
    static void Fade(Twavefile &Doc, bool FadeIn);
    static void Reverse(Twavefile &Doc);
    static void Invert(Twavefile &Doc);
    static void Amplify(Twavefile &Doc);
    // Multiplies the range by Gain, rounded to the nearest sample and clipped (as Normalize
    // does), with progress and 100 once reopened; for routines that computed their own gain.
    static void Scale(Twavefile &Doc, double Gain);
};
