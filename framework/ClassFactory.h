#pragma once

#include "framework/Export.h"

#include <QAtomicInt>

class QWidget;

namespace fw {

// A reference-counted object base: release() deletes the object at zero.
class FW_EXPORT RefCounted {
public:
    void release()
    {
        if (!m_refs.deref())
            delete this;
    }

protected:
    RefCounted() : m_refs(1) {}
    virtual ~RefCounted();

private:
    QAtomicInt m_refs;
};

// The class factory a server hands out for one class. The new object is a widget: a
// fw::Control or a fw::PropertyPage. createInstance throws fw::Error when it cannot.
class FW_EXPORT ClassFactory : public RefCounted {
public:
    virtual QWidget* createInstance(QWidget* parent) = 0;
    virtual void lockServer(bool lock) = 0;
};

} // namespace fw
