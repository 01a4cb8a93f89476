#pragma once
// TLaneLayout: where the channel lanes of the wave area lie, and where a sample value falls
// in its lane. Pure arithmetic over the control's height, the ruler height and the lane count.
//
// With H' = max(Height - Ruler, 1), lane i of N has its centre at Ruler + rnd(H' (2i+1) / 2N)
// and its lower boundary at Ruler + rnd(H' (2i+2) / 2N); full scale (32768) lies Offset pixels
// from the centre: two thirds of the half-lane.
#include <array>
#include <cstdint>

// The view keeps lane data for this many channels.
constexpr int MaxLanes = 8;

class TLaneLayout {
public:
    TLaneLayout(int Height, int Ruler, int Lanes);

    int Lanes() const { return m_lanes; }
    // Sample units per pixel; 0 only for a degenerate lane count.
    double UnitsPerPixel() const { return m_q; }
    // Pixels from a lane's centre line to its "0db" lines.
    int Offset() const { return m_offset; }
    // y of lane i's centre line (i < MaxLanes).
    int Center(int Lane) const { return m_centers[Lane]; }
    // y of the boundary below lane i.
    int Boundary(int Lane) const;
    // y of sample value V in a lane whose centre is at CenterY.
    int ValueY(int CenterY, int V) const;
    // All centres, the ones beyond the lane count 0.
    const std::array<int, MaxLanes> &Centers() const { return m_centers; }

private:
    int m_ruler;
    int m_lanes;
    long double m_usable;
    long double m_q;
    double m_inverseQ;  // 1 / m_q
    int m_offset = 0;
    std::array<int, MaxLanes> m_centers{};
};
