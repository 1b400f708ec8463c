/*
 * Turns a copy job's reports into texts, a colour, a progress value and a window title on the
 * form. Most reports only overwrite a slot in m_pending and raise its flag; apply() later writes
 * the flagged slots to the controls and lowers the flags. The end and failure reports act at once,
 * but flush m_pending first. rememberIdle() has to run before anything is written, because begin()
 * puts back the values it read.
 */
#include "StatusPanel.h"

#include "StatusText.h"

#include "framework/Form.h"
#include "framework/Services.h"

#include <QFontMetricsF>
#include <QLabel>

#include <cmath>

namespace copravo {

namespace {

const QString ProgramTitle = QStringLiteral("Copravo");

// Below this a text is no longer readable; no status text of a real copy gets there.
constexpr float SmallestPointSize = 5.0f;

} // namespace

StatusPanel::StatusPanel(fw::Form& form) : m_form(form) {}

// Kinds not flagged in `later` keep their value here: a waiting Damaged mark survives merging a
// set that holds only a block, and the next apply() shows both.
void StatusPanel::Reports::merge(const Reports& later)
{
    if (later.total)
        total_(later.sourceLength);
    if (later.blank)
        blank_(later.blankBytes);
    if (later.mark)
        mark_(later.markValue);
    if (later.block)
        block_(later.report);
}

void StatusPanel::rememberIdle()
{
    // A repeated call replaces the list instead of adding each control twice.
    m_idle.clear();
    const std::pair<QString, QString> shown[] = {
        {Total, QStringLiteral("Caption")}, {Info, QStringLiteral("Caption")},    {Speed, QStringLiteral("Caption")},
        {Blank, QStringLiteral("Caption")}, {Light, QStringLiteral("BackColor")}, {Progress, QStringLiteral("Value")},
    };
    for (const auto& [control, property] : shown) {
        try {
            if (fw::Dispatch* target = m_form.object(control))
                m_idle.append({control, property, target->propertyByName(property)});
        } catch (...) {
            // A control the form lacks has nothing to restore.
        }
    }
}

void StatusPanel::begin()
{
    m_pending = Reports();
    // The speed label is back at its idle text, so the first speed must be written even if it
    // equals the last one of the previous job.
    m_shownSpeed = -1;
    for (const IdleValue& idle : m_idle) {
        // Captions take this route so that a label shrunk for a long figure gets its full font
        // size back.
        if (idle.property == QLatin1String("Caption"))
            setLabelText(idle.control, idle.value.toText());
        else
            setProperty(idle.control, idle.property, idle.value);
    }
}

bool StatusPanel::pending() const { return m_pending.any(); }

void StatusPanel::setProperty(const QString& control, const QString& property, const fw::Value& value)
{
    try {
        if (fw::Dispatch* target = m_form.object(control))
            target->setPropertyByName(property, value);
    } catch (...) {
        // A control the form lacks or refuses the value: the rest of the display still shows.
    }
}

void StatusPanel::setLabelText(const QString& label, const QString& text)
{
    setProperty(label, QStringLiteral("Caption"), text);
    const fw::Form::Item* item = m_form.item(label);
    fw::Dispatch* object = m_form.object(label);
    if (!item || !item->widget || !object)
        return;
    try {
        // The form's font is read once, before any shrinking; measuring from the current font
        // would let a label shrink but never grow back.
        if (!m_labelFonts.contains(label))
            m_labelFonts.insert(label, object->propertyByName(QStringLiteral("Font")).toFont());
        const fw::Font base = m_labelFonts.value(label);
        const qreal room = item->widget->contentsRect().width();
        fw::Font font = base;
        qreal width = QFontMetricsF(font.toQFont()).horizontalAdvance(text);
        // With a 9 pt font, 100 units of room and a text 130 wide, 9 * 100 / 130 is 6.92, rounded
        // down to a quarter point: 6.75.
        if (width > room) {
            // Start from the proportional size, then step down until the text fits.
            font.size = std::max(SmallestPointSize, float(std::floor(base.size * room / width * 4) / 4));
            // Width need not scale exactly with point size, so the result is measured again. The
            // loop ends at the smallest size even if the text is still too wide.
            while ((width = QFontMetricsF(font.toQFont()).horizontalAdvance(text)) > room
                   && font.size > SmallestPointSize)
                font.size = std::max(SmallestPointSize, font.size - 0.25f);
        }
        if (!(object->propertyByName(QStringLiteral("Font")).toFont() == font))
            object->setPropertyByName(QStringLiteral("Font"), font);
    } catch (...) {
    }
}

void StatusPanel::ShowTotal(qint64 sourceLength)
{
    m_pending.total = true;
    m_pending.sourceLength = sourceLength;
}

void StatusPanel::ClearBlank()
{
    m_pending.blank = true;
    // Negative marks a cleared text, so a count of 0 remains a real report.
    m_pending.blankBytes = -1;
}

void StatusPanel::ShowBlank(qint64 blankBytes)
{
    m_pending.blank = true;
    m_pending.blankBytes = blankBytes;
}

void StatusPanel::ShowMark(BlockMark mark)
{
    m_pending.mark = true;
    m_pending.markValue = mark;
}

void StatusPanel::ShowBlock(const BlockReport& report)
{
    m_pending.block = true;
    m_pending.report = report;
}

void StatusPanel::apply()
{
    Reports& p = m_pending;
    if (p.total) {
        setLabelText(Total, TotalText(p.sourceLength));
        p.total = false;
    }
    if (p.blank) {
        setLabelText(Blank, p.blankBytes < 0 ? QString() : BlankText(p.blankBytes));
        p.blank = false;
    }
    if (p.mark) {
        setProperty(Light, QStringLiteral("BackColor"),
                    fw::Value::oleColor(p.markValue == BlockMark::Damaged ? DamagedLightColour : ReadableLightColour));
        p.mark = false;
    }
    if (p.block) {
        const BlockReport& r = p.report;
        setLabelText(Info, ProgressText(r.position, r.sourceLength));
        // A report without a speed leaves the last one standing, and an unchanged speed skips the
        // font measuring.
        if (r.hasSpeed && r.speed != m_shownSpeed) {
            setLabelText(Speed, SpeedText(r.speed));
            m_shownSpeed = r.speed;
        }
        const QString percent = PercentText(r.position, r.sourceLength);
        if (m_form.windowTitle() != percent)
            m_form.setWindowTitle(percent);
        setProperty(Progress, QStringLiteral("Value"), ProgressValue(r.position, r.sourceLength));
        p.block = false;
    }
}

void StatusPanel::ShowEnd(const EndReport& report)
{
    // Flushing first keeps a waiting block from overwriting the end texts at a later apply().
    apply();
    setLabelText(Info, EndText(report.position, report.totalTicks));
    setLabelText(Speed, AverageSpeedText(report.totalSpeed));
    setProperty(Progress, QStringLiteral("Value"), 0.0f);
}

void StatusPanel::ShowFailure(const QString& description)
{
    // The figures reached before the failure are put on the controls before the box opens.
    apply();
    fw::Services::current().messageBox(&m_form, FailureText(description), fw::MessageIcon::Critical, ProgramTitle);
}

} // namespace copravo
