#include "view/LaneLayout.h"

#include "view/ViewMath.h"

#include <algorithm>
#include <cmath>

TLaneLayout::TLaneLayout(int Height, int Ruler, int Lanes)
    : m_ruler(Ruler), m_lanes(std::max(Lanes, 1)), m_usable(std::max(Height - Ruler, 1))
{
    m_q = 32768.0L / m_usable * 3 * m_lanes;
    m_offset = m_q != 0 ? int(ViewRound(32768.0L / m_q)) : 0;
    m_inverseQ = m_q != 0 ? double(1.0L / m_q) : 0.0;
    for (int i = 0; i < std::min(m_lanes, MaxLanes); ++i)
        m_centers[i] = m_ruler + int(ViewRound(m_usable / (2 * m_lanes) * (2 * i + 1)));
}

int TLaneLayout::Boundary(int Lane) const
{
    return m_ruler + int(ViewRound(m_usable / (2 * m_lanes) * (2 * Lane + 2)));
}

int TLaneLayout::ValueY(int CenterY, int V) const
{
    if (m_q == 0)
        return CenterY;
    // In double first (drawing calls this for every column): it rounds the same way unless the
    // quotient lies next to a half, which the long double division then decides.
    const double quotient = V * m_inverseQ;
    const double rounded = std::nearbyint(quotient);
    if (std::fabs(std::fabs(quotient - rounded) - 0.5) > 1e-9)
        return CenterY - int(rounded);
    return CenterY - int(ViewRound(V / m_q));
}
