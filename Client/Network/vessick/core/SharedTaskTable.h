// Shared live-view tasks by device and stream type. T is reference counted
// (the count is the number of handles sharing it), built with T(1) for its
// shared mode and tells its device IDNO through GetDevIDNO().
#pragma once
#include <cstdio>
#include <map>
#include <new>
#include <string>

#include "base/MutexLock.h"

template <class T>
class CSharedTaskTable {
public:
    CSharedTaskTable() = default;
    CSharedTaskTable(const CSharedTaskTable&) = delete;
    CSharedTaskTable& operator=(const CSharedTaskTable&) = delete;
    // The tasks still in the table belong to their handles; they are not deleted here.
    ~CSharedTaskTable() = default;

    // "%s-%d" cut to 127 characters.
    static std::string MakeKey(const char* devIDNO, int streamType) {
        char key[128];
        snprintf(key, sizeof key, "%s-%d", devIDNO ? devIDNO : "", streamType);
        return key;
    }

    // The task of the key, created on first use; one share more. Null when
    // it cannot be created.
    T* Get(const char* devIDNO, int streamType) {
        std::string key = MakeKey(devIDNO, streamType);
        CAutoLock lock(&m_lock);
        T* task;
        auto it = m_tasks.find(key);
        if (it != m_tasks.end()) {
            task = it->second;
        } else {
            task = new (std::nothrow) T(1);
            if (!task) return nullptr;
            m_tasks.emplace(key, task);
        }
        task->AddRef();
        return task;
    }

    // One share less for the task stored under its key; the last share
    // removes and deletes it. Returns 1 when the task was deleted. A task that
    // is not the one stored under the key is left alone.
    // `destroy` (when given) deletes it in place of delete.
    int Release(T* task, int streamType, void (*destroy)(T*) = nullptr) {
        if (!task) return 0;
        std::string key = MakeKey(task->GetDevIDNO(), streamType);
        T* dead = nullptr;
        {
            CAutoLock lock(&m_lock);
            auto it = m_tasks.find(key);
            if (it == m_tasks.end() || it->second != task) return 0;
            if (task->Release() <= 0) {
                m_tasks.erase(it);
                dead = task;
            }
        }
        // Deleted outside the lock: the destructor stops the task and waits
        // for its pool step.
        if (dead && destroy)
            destroy(dead);
        else
            delete dead;
        return dead ? 1 : 0;
    }

    // Task stored under the key, or null (no share taken).
    T* Find(const char* devIDNO, int streamType) {
        std::string key = MakeKey(devIDNO, streamType);
        CAutoLock lock(&m_lock);
        auto it = m_tasks.find(key);
        return it == m_tasks.end() ? nullptr : it->second;
    }

    size_t Size() {
        CAutoLock lock(&m_lock);
        return m_tasks.size();
    }

private:
    CMutexLock m_lock;
    std::map<std::string, T*> m_tasks;
};
