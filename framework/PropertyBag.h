#pragma once

#include "framework/Export.h"
#include "framework/Value.h"

#include <QList>
#include <QString>

namespace fw {

// The named values a host keeps for a control in its form data. Keys compare without
// regard to letter case; the order of first writing is kept, so a saved bag lists its
// keys in the order the control wrote them.
class FW_EXPORT PropertyBag {
public:
    struct Entry {
        QString key;
        Value value;
    };

    bool contains(const QString& key) const;
    // The stored value, or def when the key is absent.
    Value read(const QString& key, const Value& def = Value()) const;
    // Always stores (an existing key of any letter case is replaced where it stands).
    void write(const QString& key, const Value& value);
    // Stores nothing, and drops an older entry, when value equals def; the bag then
    // remembers the default (see defaultWritten).
    void write(const QString& key, const Value& value, const Value& def);
    // The default a writer stated for key when it stored nothing because the value equalled
    // it; nullptr when the key was not written so. A saved file keeps a line that already
    // holds that value instead of dropping it.
    const Value* defaultWritten(const QString& key) const;
    bool remove(const QString& key);
    void clear()
    {
        m_entries.clear();
        m_defaulted.clear();
    }

    const QList<Entry>& entries() const { return m_entries; }
    int size() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.isEmpty(); }

private:
    qsizetype indexOf(const QString& key) const;
    QList<Entry> m_entries;
    QList<Entry> m_defaulted;
};

} // namespace fw
