#pragma once

#include <QObject>

#include <memory>

// Owns a QObject that may still be inside one of its own signals when its
// owner lets go (a reply or job resuming a coroutine from `finished`).
struct DeleteLater {
    void operator()(QObject *object) const
    {
        if (object)
            object->deleteLater();
    }
};

template<typename T>
using LaterPtr = std::unique_ptr<T, DeleteLater>;
