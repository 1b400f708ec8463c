#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QString>

class QAction;
class QLabel;
class QListWidget;
class QScrollArea;

namespace designer {

class DesignSurface;
class PropertyDialog;

// lumisk-designer's window: one form file, shown in design mode, its controls'
// property pages, and saving the form back.
class DesignerWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit DesignerWindow(QWidget* parent = nullptr);
    ~DesignerWindow() override;

    // Both return false after telling the user why (through fw::Services).
    bool openForm(const QString& path);
    bool saveForm(const QString& path);

    // The dialog for the current selection, its pages already showing the first selected
    // control; nullptr (after a message) when the selection has no common page.
    PropertyDialog* createPropertyDialog();

    DesignSurface* surface() const { return m_surface; }
    // One entry per control class that can be placed: its toolbox bitmap and its name.
    QListWidget* palette() const { return m_palette; }
    QString formPath() const { return m_path; }
    // Whether saving now would write something other than the file holds.
    bool isModified() const;

public slots:
    void showProperties();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void chooseAndOpen();
    bool save();
    bool saveAs();
    void placeBesideSelection(QWidget* dialog) const;
    void fillPalette();
    QString selectionHint() const;
    void watchForm();
    void updateActions();
    void updateTitle();
    QByteArray currentText() const;
    void fail(const QString& text);

    DesignSurface* m_surface = nullptr;
    QScrollArea* m_scroll = nullptr;
    QListWidget* m_palette = nullptr;
    QLabel* m_status = nullptr;
    QAction* m_saveAction = nullptr;
    QAction* m_saveAsAction = nullptr;
    QAction* m_propertiesAction = nullptr;
    QString m_path;
    QByteArray m_savedText;
};

} // namespace designer
