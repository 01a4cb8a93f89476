#pragma once
// The channel counts a store may have (1 … 8) as compile-time constants: a kernel over
// interleaved frames is written once as a template on C and unrolled for each count.
#include <type_traits>

// Calls Body(std::integral_constant<int, Channels>{}) (read the count as decltype(c)::value)
// and returns true for Channels 1 … 8; false without calling it for any other count.
template <typename Body>
bool withFixedChannels(int Channels, Body &&body)
{
    switch (Channels) {
    case 1: body(std::integral_constant<int, 1>{}); return true;
    case 2: body(std::integral_constant<int, 2>{}); return true;
    case 3: body(std::integral_constant<int, 3>{}); return true;
    case 4: body(std::integral_constant<int, 4>{}); return true;
    case 5: body(std::integral_constant<int, 5>{}); return true;
    case 6: body(std::integral_constant<int, 6>{}); return true;
    case 7: body(std::integral_constant<int, 7>{}); return true;
    case 8: body(std::integral_constant<int, 8>{}); return true;
    default: return false;
    }
}
