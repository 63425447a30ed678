// Threads of this process by the name they gave themselves.
#pragma once
#include <dirent.h>

#include <fstream>
#include <string>

// How many threads of this process are named name (-1 when /proc is missing).
inline int ThreadsNamed(const std::string& name) {
    int n = 0;
    DIR* d = opendir("/proc/self/task");
    if (!d) return -1;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string line;
        std::getline(comm, line);
        n += line == name;
    }
    closedir(d);
    return n;
}
