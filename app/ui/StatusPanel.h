#pragma once

#include "CopyHost.h"

#include "framework/Value.h"

#include <QHash>
#include <QList>
#include <QString>

namespace fw {
class Form;
}

namespace copravo {

// The status area of the window: the copy job's display. The Show... reports only keep the
// latest numbers; apply() puts them on the controls, which the window does at most every
// ~100 ms and at the moments the job forces (see CopyHost.h), so a copy is not slowed down by
// texts nobody could read at that rate. The job runs on a thread of its own: there its reports
// gather in a Reports value, which crosses to the window's thread and is take()n here.
//
// A status text that is wider than its label (a 64-bit count with its short form) is shown in a
// smaller size of the label's font rather than cut.
class StatusPanel : public CopyDisplay {
public:
    // The controls of the status area, by their names in the form.
    static inline const QString Total = QStringLiteral("lblTotal");
    static inline const QString Info = QStringLiteral("lblInfo");
    static inline const QString Speed = QStringLiteral("lblSpeed");
    static inline const QString Blank = QStringLiteral("lblBlank");
    static inline const QString Light = QStringLiteral("picStatus");
    static inline const QString Progress = QStringLiteral("myProc");

    // What the job reported and the controls do not show yet: the latest value of each kind,
    // so reports gathered elsewhere merge into it in any number of steps.
    struct Reports {
        bool total = false;
        qint64 sourceLength = 0;
        bool blank = false;
        qint64 blankBytes = -1; // -1: the blank-data text is cleared
        bool mark = false;
        BlockMark markValue = BlockMark::Readable;
        bool block = false;
        BlockReport report;

        bool any() const { return total || blank || mark || block; }
        void total_(qint64 length)
        {
            total = true;
            sourceLength = length;
        }
        void blank_(qint64 bytes)
        {
            blank = true;
            blankBytes = bytes;
        }
        void mark_(BlockMark m)
        {
            mark = true;
            markValue = m;
        }
        void block_(const BlockReport& r)
        {
            block = true;
            report = r;
        }
        // Takes what `later` holds over what this holds.
        void merge(const Reports& later);
    };

    explicit StatusPanel(fw::Form& form);

    // Keeps what the status area shows when the form has just loaded.
    void rememberIdle();
    // Forgets what a previous job reported and shows the status area as it was at load,
    // so figures of the last copy never stand beside a new one; called before a new job.
    void begin();
    // Puts the latest reported numbers on the controls.
    void apply();
    // Whether a report is waiting for apply().
    bool pending() const;
    // Reports gathered on the job's thread, shown at the next apply().
    void take(const Reports& reports) { m_pending.merge(reports); }

    // Sets a status label's text, in a smaller size of its font where it would not fit.
    void setLabelText(const QString& label, const QString& text);

    void ShowTotal(qint64 sourceLength) override;
    void ClearBlank() override;
    void ShowBlank(qint64 blankBytes) override;
    void ShowMark(BlockMark mark) override;
    void ShowBlock(const BlockReport& report) override;
    void ShowEnd(const EndReport& report) override;
    void ShowFailure(const QString& description) override;

private:
    void setProperty(const QString& control, const QString& property, const fw::Value& value);

    fw::Form& m_form;
    Reports m_pending;
    qint64 m_shownSpeed = -1;
    // The status area as loaded: each control's property and value.
    struct IdleValue {
        QString control;
        QString property;
        fw::Value value;
    };
    QList<IdleValue> m_idle;
    // The font each label was given by the form, before any shrinking.
    QHash<QString, fw::Font> m_labelFonts;
};

} // namespace copravo
