#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QString>

class QAction;
class QDockWidget;
class QMenu;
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
    // A new empty form to draw on; it has no file until it is saved.
    void newForm();

    // The example form installed with the designer (the Copravo window), "" when missing.
    static QString exampleFormPath();
    // The forms opened or saved last, newest first.
    QStringList recentFiles() const;
    // What the last open found it could not read, each with its line.
    QStringList formWarnings() const { return m_warnings; }
    QSize sizeHint() const override;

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
    bool askToSaveChanges();
    void rememberRecent(const QString& path);
    void fillRecentMenu();
    void showWarnings(const QStringList& warnings);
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
    QMenu* m_recentMenu = nullptr;
    QDockWidget* m_warningsDock = nullptr;
    QListWidget* m_warningsList = nullptr;
    QStringList m_warnings;
    QAction* m_saveAction = nullptr;
    QAction* m_saveAsAction = nullptr;
    QAction* m_propertiesAction = nullptr;
    QString m_path;
    QByteArray m_savedText;
};

} // namespace designer
