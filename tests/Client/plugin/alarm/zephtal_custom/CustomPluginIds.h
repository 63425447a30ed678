// Every language id the custom-alarm plug-in reads, for "L<n>" fixture
// files.
#pragma once
#include <map>
#include <string>
#include <vector>

// Lists the language ids and turns them into the texts of a test language file, so that an
// expected string such as L1012 shows which id it came from. The second function walks the first
// one's list, so an id missing there gets no text in the map. The loops include both of their
// bounds.
inline std::vector<int> CustomPluginLanguageIds() {
    std::vector<int> ids = {1000,  1001,  1003,  1004,  1005,  1006,  1021,  1022,  1103,  1104,  84200,
                            84201, 84202, 84203, 1011,  1100,  84255, 1023,  1027,  1031,  1032,  1028,
                            1033,  1400,  1030,  10011, 84216, 84218, 84215, 84217, 10000, 84206, 84207,
                            1024,  1025,  1026,  84250, 84251, 84252, 84254};
    for (int id = 1012; id <= 1020; ++id) ids.push_back(id);
    for (int id = 84256; id <= 84263; ++id) ids.push_back(id);
    for (int id = 1200; id <= 1206; ++id) ids.push_back(id);
    for (int id = 1300; id <= 1307; ++id) ids.push_back(id);
    for (int id = 1350; id <= 1357; ++id) ids.push_back(id);
    for (int id = 1401; id <= 1405; ++id) ids.push_back(id);
    return ids;
}

// The ids as a language file of the harness: id n reads "L<n>".
inline std::map<int, std::u16string> CustomPluginLanguage(const std::u16string& prefix = u"L") {
    std::map<int, std::u16string> file;
    for (int id : CustomPluginLanguageIds()) {
        std::u16string text = prefix;
        // Decimal digits are ASCII, so widening them one by one gives correct UTF-16.
        for (char c : std::to_string(id)) text.push_back(static_cast<char16_t>(c));
        file[id] = text;
    }
    return file;
}
