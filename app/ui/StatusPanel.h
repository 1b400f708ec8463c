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
// texts nobody could read at that rate.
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

    explicit StatusPanel(fw::Form &form);

    // Keeps what the status area shows when the form has just loaded.
    void rememberIdle();
    // Forgets what a previous job reported and shows the status area as it was at load,
    // so figures of the last copy never stand beside a new one; called before a new job.
    void begin();
    // Puts the latest reported numbers on the controls.
    void apply();
    // Whether a report is waiting for apply().
    bool pending() const;

    // Sets a status label's text, in a smaller size of its font where it would not fit.
    void setLabelText(const QString &label, const QString &text);

    void ShowTotal(qint64 sourceLength) override;
    void ClearBlank() override;
    void ShowBlank(qint64 blankBytes) override;
    void ShowMark(BlockMark mark) override;
    void ShowBlock(const BlockReport &report) override;
    void ShowEnd(const EndReport &report) override;
    void ShowFailure(const QString &description) override;

private:
    void setProperty(const QString &control, const QString &property, const fw::Value &value);

    fw::Form &m_form;
    // What the job reported and the controls do not show yet.
    struct Pending {
        bool total = false;
        qint64 sourceLength = 0;
        bool blank = false;
        qint64 blankBytes = -1; // -1: the blank-data text is cleared
        bool mark = false;
        BlockMark markValue = BlockMark::Readable;
        bool block = false;
        BlockReport report;
    } m_pending;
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
