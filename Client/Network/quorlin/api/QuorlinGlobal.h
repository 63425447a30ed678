// Library-wide state of quorlin: the retry budget, the module file, the
// library's own INI file, the handle conventions shared by every family.
#pragma once
#include <cstdint>
#include <string>

// Retry budget: 2 at load, 1..10 after a set.
int GetRecntCount();
// Stores count, then keeps it within 1..10; returns count unchanged.
int SetRecntCount(int count);

// File of the loaded library (set by the load hook); the INI path derives
// from it. Without one the file that holds this code is used.
void SetQuorlinModuleFile(const char* path);
std::string GetQuorlinModuleFile();
// The library's folder, its base name and ".ini" ("libquorlin.ini").
std::string GetQuorlinIniPath();

// Base of every object a family hands out as a handle: the shared close
// body deletes any of them through the virtual destructor, which stops
// the object first.
class CQuorlinObject {
public:
    virtual ~CQuorlinObject() = default;
};

// 1 for a null object; else stores it in *out and returns 0.
int CheckHandle(void** out, void* object);
template <class T>
int CheckHandle(T** out, T* object) {
    if (!object || !out) return 1;
    *out = object;
    return 0;
}
// The close body of the families: 1 for a null handle; else deletes the
// object and returns 0.
int CloseQuorlinObject(CQuorlinObject* object);
