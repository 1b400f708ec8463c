#pragma once

#include "framework/PropertyPage.h"

#include <array>
#include <functional>

class QButtonGroup;
class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace fw {
class Control;
class Dispatch;
} // namespace fw

namespace lumisk {

class SampleSite;

// The style property page of the command control: the skin style and the two focus
// options of the first selected control, changed at once as an option is clicked.
//
// The options are the page's whole state; it reads and writes the control only by
// property name, so any object with properties of those names can be edited. Children
// carry the names of the page's layout ("Frame1", "ty_0" to "ty_2", "r1_0", "r1_1",
// "r2_0", "r2_1", "command_0" to "command_2", "Command1", "Text1"), which hosts and
// tests find them by.
//
// Everything moc reads here is ASCII; the Chinese property names live in Page.cpp.
class Page : public fw::PropertyPage {
    Q_OBJECT
public:
    explicit Page(QWidget* parent = nullptr);
    ~Page() override;

    QString caption() const override;
    QSize twipsSize() const override;
    // Both throw fw::Error (no selection, a missing property, a value of the wrong type).
    void selectionChanged() override;
    void applyChanges() override;

private:
    friend class SampleSite;

    enum Group { StyleGroup, DottedGroup, BlueGroup, GroupCount };

    void buildLayout();
    void createSample(int index, QWidget* container);

    // Selecting an option in code raises its click, as a user's click would. An index
    // with no option clears the group and raises nothing.
    void selectOption(Group group, int index);
    void clearGroup(Group group);
    int selectedOption(Group group) const; // -1 when none is selected

    void optionClicked(Group group, int index);
    void restoreDefaults();
    void sampleClicked(int index);

    // Runs a step started by the user; a failure goes to the site instead of
    // through the event loop.
    void userStep(const std::function<void()>& step);

    std::array<QButtonGroup*, GroupCount> m_groups{};
    std::array<QRadioButton*, 3> m_ty{};
    std::array<QRadioButton*, 2> m_r1{};
    std::array<QRadioButton*, 2> m_r2{};
    std::array<fw::Control*, 3> m_samples{};
    std::array<SampleSite*, 3> m_sampleSites{};
    QPushButton* m_restore = nullptr;
    QPlainTextEdit* m_help = nullptr;
};

// What the server's class factory for Page calls.
QWidget* createPage(QWidget* parent);

} // namespace lumisk
