// Every language id the model's decoders use, listed once, for the test
// language file (each reads "L<n>"). Grown as decoders are added; a test
// that wants a missing text builds its own list without the id.
#pragma once
#include <initializer_list>

inline std::initializer_list<int> ModelLanguageIds() {
    static const std::initializer_list<int> ids = {
        // units, hemispheres, positions and directions
        19801, 19802, 19803, 19804, 19984, 20085, 39033, 39037, 39664,
        20077, 20078, 20079, 20080, 20081, 20082, 20083, 20084,
        // sensors
        20090, 39600,
    };
    return ids;
}
