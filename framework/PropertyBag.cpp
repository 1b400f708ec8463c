/*
 * Keeps two lists: stored entries, and defaults that a write left unstored. Lookups are linear
 * scans that ignore letter case. Both writes leave a key in just one list, so a later write of
 * either kind overrides the earlier one.
 */
#include "framework/PropertyBag.h"

namespace fw {

qsizetype PropertyBag::indexOf(const QString& key) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].key.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool PropertyBag::contains(const QString& key) const { return indexOf(key) >= 0; }

Value PropertyBag::read(const QString& key, const Value& def) const
{
    const qsizetype i = indexOf(key);
    return i >= 0 ? m_entries[i].value : def;
}

void PropertyBag::write(const QString& key, const Value& value)
{
    // Storing a value cancels the default remembered for key; d-- keeps the index on the element
    // that slides into the gap.
    for (qsizetype d = 0; d < m_defaulted.size(); ++d) {
        if (m_defaulted[d].key.compare(key, Qt::CaseInsensitive) == 0)
            m_defaulted.removeAt(d--);
    }
    const qsizetype i = indexOf(key);
    if (i >= 0)
        m_entries[i] = Entry{key, value}; // in its old place, spelt as the writer spells it
    else
        m_entries.append(Entry{key, value});
}

void PropertyBag::write(const QString& key, const Value& value, const Value& def)
{
    if (value == def) {
        // An older entry would otherwise survive a change back to the default.
        remove(key);
        for (Entry& d : m_defaulted) {
            if (d.key.compare(key, Qt::CaseInsensitive) == 0) {
                d = Entry{key, def};
                return;
            }
        }
        m_defaulted.append(Entry{key, def});
        return;
    }
    write(key, value);
}

// The pointer leads into m_defaulted, so a later write or clear can invalidate it.
const Value* PropertyBag::defaultWritten(const QString& key) const
{
    for (const Entry& d : m_defaulted) {
        if (d.key.compare(key, Qt::CaseInsensitive) == 0)
            return &d.value;
    }
    return nullptr;
}

// A default remembered for key stays, so defaultWritten still finds it after a removal.
bool PropertyBag::remove(const QString& key)
{
    const qsizetype i = indexOf(key);
    if (i < 0)
        return false;
    m_entries.removeAt(i);
    return true;
}

} // namespace fw
