/*
 * Runs the designer's main window around one DesignSurface: palette, menus, status line and
 * warnings list, plus loading, saving and tracking changes. Opening or creating a form puts it on
 * the surface, and its serialized text then becomes the baseline held in m_savedText. Unsaved
 * changes have no flag: the form is serialized again and compared with that baseline, which
 * decides the star in the title and whether to ask before the form is dropped. m_path has to be
 * set before the baseline is taken, because its folder goes into the serialization. Signals from
 * the surface keep actions, title and status line in step.
 */
#include "designer/DesignerWindow.h"

#include "designer/DesignSurface.h"
#include "designer/PropertyDialog.h"

#include "framework/Error.h"
#include "framework/Form.h"
#include "framework/FormFile.h"
#include "framework/Server.h"
#include "framework/Services.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QtDebug>

namespace designer {

namespace {
const QString kTitle = QStringLiteral("lumisk-designer");
const QString kFilter = QStringLiteral("Form files (*.frm);;All files (*)");
} // namespace

DesignerWindow::DesignerWindow(QWidget* parent) : QMainWindow(parent)
{
    // The control library this designer ships with; found beside the program first.
    fw::ObjectFactory::addServerLibrary(QStringLiteral("Lumisk"));

    m_surface = new DesignSurface;
    m_scroll = new QScrollArea(this);
    // The scroll area takes ownership of the surface, which was made without a parent.
    m_scroll->setWidget(m_surface);
    m_scroll->setAlignment(Qt::AlignCenter);
    m_scroll->setBackgroundRole(QPalette::Dark);
    setCentralWidget(m_scroll);

    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&New"), QKeySequence::New, this, [this] {
        if (askToSaveChanges())
            newForm();
    });
    file->addAction(tr("&Open…"), QKeySequence::Open, this, &DesignerWindow::chooseAndOpen);
    m_recentMenu = file->addMenu(tr("Open &Recent"));
    // Filled each time it opens, so forms opened or saved in the meantime appear in it.
    connect(m_recentMenu, &QMenu::aboutToShow, this, &DesignerWindow::fillRecentMenu);
    QAction* example = file->addAction(tr("Open &Example"), this, [this] {
        if (askToSaveChanges())
            openForm(exampleFormPath());
    });
    // Looked up once, here: without an installed example the action stays disabled for the life of
    // the window.
    example->setEnabled(!exampleFormPath().isEmpty());
    file->addSeparator();
    m_saveAction = file->addAction(tr("&Save"), QKeySequence::Save, this, [this] { save(); });
    // Not every desktop defines a Save As key: the usual Ctrl+Shift+S then.
    const QList<QKeySequence> saveAsKeys = QKeySequence::keyBindings(QKeySequence::SaveAs);
    m_saveAsAction = file->addAction(tr("Save &As…"), this, [this] { saveAs(); });
    m_saveAsAction->setShortcuts(
        saveAsKeys.isEmpty() ? QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)} : saveAsKeys);
    file->addSeparator();
    QAction* quit = file->addAction(tr("&Quit"), this, &QWidget::close);
    const QList<QKeySequence> quitKeys = QKeySequence::keyBindings(QKeySequence::Quit);
    quit->setShortcuts(quitKeys.isEmpty() ? QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Q)} : quitKeys);

    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    m_propertiesAction = edit->addAction(tr("&Properties…"), QKeySequence(Qt::SHIFT | Qt::Key_F4), this,
                                         &DesignerWindow::showProperties);

    m_status = new QLabel(this);
    statusBar()->addWidget(m_status, 1);

    // The palette: click a class, then drag its rectangle on the form.
    m_palette = new QListWidget;
    m_palette->setObjectName(QStringLiteral("palette"));
    m_palette->setIconSize(QSize(24, 24));
    m_palette->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* dock = new QDockWidget(tr("Controls"), this);
    dock->setObjectName(QStringLiteral("paletteDock"));
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    dock->setWidget(m_palette);
    addDockWidget(Qt::LeftDockWidgetArea, dock);
    resizeDocks({dock}, {140}, Qt::Horizontal);
    fillPalette();

    // What the last open could not read, line by line; shown only when there is some.
    m_warningsList = new QListWidget;
    m_warningsList->setObjectName(QStringLiteral("warnings"));
    m_warningsDock = new QDockWidget(tr("Warnings"), this);
    m_warningsDock->setObjectName(QStringLiteral("warningsDock"));
    m_warningsDock->setWidget(m_warningsList);
    addDockWidget(Qt::BottomDockWidgetArea, m_warningsDock);
    m_warningsDock->hide();

    // A click only arms placing: the class is found again by the id stored in the entry, and the
    // surface then waits for the drag. Without a form there is nothing to place on, so the
    // highlight is taken back.
    connect(m_palette, &QListWidget::itemClicked, this, [this](QListWidgetItem* entry) {
        if (!m_surface->form()) {
            m_palette->clearSelection();
            m_status->setText(tr("There is no form to place it on: File ▸ New makes one, File ▸ Open reads one."));
            return;
        }
        const QList<fw::CoClassInfo> classes = fw::ObjectFactory::controlClasses();
        for (const fw::CoClassInfo& cls : classes) {
            if (cls.clsid == QUuid::fromString(entry->data(Qt::UserRole).toString())) {
                m_surface->beginPlacing(cls);
                m_status->setText(tr("Drag a rectangle on the form to place a %1; Escape cancels.").arg(cls.name));
                return;
            }
        }
    });
    // Once placing has ended, the palette lets go of the class and the usual hint replaces the one
    // about dragging.
    connect(m_surface, &DesignSurface::placingChanged, this, [this](bool placing) {
        if (placing)
            return;
        m_palette->clearSelection();
        m_status->setText(selectionHint());
    });
    // The rebuilt form has lost its connections, so it must be watched again. m_savedText stays as
    // it was, which lets the title show the rebuild as a change.
    connect(m_surface, &DesignSurface::formRebuilt, this, [this] {
        watchForm();
        updateActions();
        updateTitle();
    });

    connect(m_surface, &DesignSurface::selectionChanged, this, &DesignerWindow::updateActions);
    connect(m_surface, &DesignSurface::propertiesRequested, this, &DesignerWindow::showProperties);

    updateActions();
    updateTitle();
}

DesignerWindow::~DesignerWindow() = default;

// Replaces the current form without asking; the menu commands call askToSaveChanges() first. The
// file is loaded into a local before the surface is touched, so when loading throws an fw::Error,
// the form in hand, its path and its baseline remain.
bool DesignerWindow::openForm(const QString& path)
{
    QStringList warnings;
    fw::FormData data;
    try {
        data = fw::FormFile::load(path, &warnings);
    } catch (const fw::Error& e) {
        fail(e.description());
        return false;
    }
    m_surface->setForm(data);
    // Absolute, so the path still holds if the working directory changes.
    m_path = QFileInfo(path).absoluteFilePath();
    // The form's own warnings name a control: give them the line its block begins on.
    for (const QString& w : m_surface->form()->warnings()) {
        QString located = w;
        for (const fw::FormItem& item : data.items) {
            if (item.source.begin >= 0 && !item.name.isEmpty() && w.startsWith(item.name + QStringLiteral(": "))) {
                const qsizetype line = QByteArrayView(data.sourceText).first(item.source.begin).count('\n') + 1;
                located = QStringLiteral("line %1: %2").arg(line).arg(w);
                break;
            }
        }
        warnings << located;
    }
    for (const QString& w : warnings)
        qWarning().noquote() << QFileInfo(path).fileName() + QStringLiteral(": ") + w;
    watchForm();
    // The baseline is the loaded form serialized again, not the bytes of the file, so differences
    // that come from loading alone do not count as changes.
    m_savedText = currentText();
    showWarnings(warnings);
    m_status->setText(warnings.isEmpty()
                          ? selectionHint()
                          : tr("%n part(s) of the form could not be read; they are listed under Warnings.", nullptr,
                               int(warnings.size())));
    rememberRecent(m_path);
    updateActions();
    updateTitle();
    return true;
}

void DesignerWindow::newForm()
{
    fw::FormData data;
    data.name = QStringLiteral("Form1");
    data.properties.write(QStringLiteral("Caption"), fw::Value(QStringLiteral("Form1")));
    data.properties.write(QStringLiteral("ClientWidth"), fw::Value(qint32(6000)));
    data.properties.write(QStringLiteral("ClientHeight"), fw::Value(qint32(4500)));
    m_surface->setForm(data);
    // Cleared before currentText() runs; otherwise the baseline would be taken against the folder
    // of the previous file.
    m_path.clear();
    watchForm();
    m_savedText = currentText();
    showWarnings({});
    m_status->setText(tr("Pick a control on the left, then drag its rectangle on the form."));
    updateActions();
    updateTitle();
}

void DesignerWindow::showWarnings(const QStringList& warnings)
{
    m_warnings = warnings;
    m_warningsList->clear();
    m_warningsList->addItems(warnings);
    m_warningsDock->setVisible(!warnings.isEmpty());
}

QString DesignerWindow::exampleFormPath()
{
    // Resolved from the program's own folder, not the working directory: a program in /opt/x/bin
    // looks in /opt/x/share/lumisk-designer/examples. The canonical path returned no longer
    // contains the "..".
    const QDir bin(QCoreApplication::applicationDirPath());
    const QFileInfo example(bin.absoluteFilePath(QStringLiteral("../share/lumisk-designer/examples/frmCopy.frm")));
    return example.isFile() ? example.canonicalFilePath() : QString();
}

namespace {
constexpr int kRecentCount = 8;
QSettings recentSettings()
{
    // QSettings cannot be copied. Returning it works because the temporary is built directly in
    // the caller's object, so this has to stay a plain return of a temporary.
    return QSettings(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                         + QStringLiteral("/lumisk-designer/lumisk-designer.ini"),
                     QSettings::IniFormat);
}
} // namespace

QStringList DesignerWindow::recentFiles() const
{
    return recentSettings().value(QStringLiteral("recentFiles")).toStringList();
}

// Moves a known path to the front instead of listing it twice. With eight entries a new path makes
// nine, and the last, the oldest, is dropped; a path already listed leaves eight.
void DesignerWindow::rememberRecent(const QString& path)
{
    QStringList recent = recentFiles();
    recent.removeAll(path);
    recent.prepend(path);
    while (recent.size() > kRecentCount)
        recent.removeLast();
    QSettings settings = recentSettings();
    settings.setValue(QStringLiteral("recentFiles"), recent);
}

void DesignerWindow::fillRecentMenu()
{
    m_recentMenu->clear();
    const QStringList recent = recentFiles();
    for (int i = 0; i < recent.size(); ++i) {
        // The lambda captures its own copy, since the list is gone by the time the entry is
        // clicked.
        const QString path = recent[i];
        // The ampersand makes the number the entry's access key: the first entry opens with 1, the
        // second with 2.
        QAction* open = m_recentMenu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(path).fileName()),
                                                this, [this, path] {
                                                    if (askToSaveChanges())
                                                        openForm(path);
                                                });
        open->setToolTip(path);
        open->setStatusTip(path);
    }
    if (recent.isEmpty())
        m_recentMenu->addAction(tr("No recent forms"))->setEnabled(false);
}

QSize DesignerWindow::sizeHint() const
{
    // Wide enough for the status line's hint, whole.
    const int hint = m_status->fontMetrics().horizontalAdvance(selectionHint()) + 48;
    // Each expandedTo() takes the larger value per dimension: a hint 700 pixels wide gives 748 and
    // the window still asks for 800, while one of 900 gives 948. The height is at least 560.
    return QMainWindow::sizeHint().expandedTo(QSize(hint, 560)).expandedTo(QSize(800, 560));
}

QString DesignerWindow::selectionHint() const
{
    return tr("Click a control to select it, Ctrl+click to add one; double-click for its properties; "
              "Delete removes the selected ones.");
}

void DesignerWindow::fillPalette()
{
    m_palette->clear();
    for (const fw::CoClassInfo& cls : fw::ObjectFactory::controlClasses()) {
        const QImage bitmap = fw::ObjectFactory::toolboxBitmap(cls.clsid);
        // Given the list as its parent, the item adds itself to the list and is owned by it.
        auto* entry = new QListWidgetItem(QIcon(QPixmap::fromImage(bitmap)), cls.name, m_palette);
        // The click handler in the constructor parses this text back into an id to find the class,
        // so both must agree on the role and the format.
        entry->setData(Qt::UserRole, cls.clsid.toString(QUuid::WithBraces));
        entry->setToolTip(cls.progId);
    }
}

// The connection goes when the form object does, so this has to run again after each new form. It
// is queued: updateTitle() serializes the whole form, and that happens only after the code that
// changed the property has returned.
void DesignerWindow::watchForm()
{
    if (fw::Form* form = m_surface->form())
        connect(form, &fw::Form::controlPropertyChanged, this, &DesignerWindow::updateTitle, Qt::QueuedConnection);
}

// Path and baseline move only once the file is written. After a failure the form keeps its old
// path and still counts as modified if it did before.
bool DesignerWindow::saveForm(const QString& path)
{
    if (!m_surface->form())
        return false;
    try {
        fw::FormFile::saveInPlace(path, m_surface->form()->snapshot());
    } catch (const fw::Error& e) {
        fail(e.description());
        return false;
    }
    m_path = QFileInfo(path).absoluteFilePath();
    m_savedText = currentText();
    rememberRecent(m_path);
    updateTitle();
    return true;
}

// Empty without a form. The folder of m_path is an input too, so two texts are comparable only
// when both were taken with the same m_path.
QByteArray DesignerWindow::currentText() const
{
    if (!m_surface->form())
        return {};
    return fw::FormFile::serializeInPlace(m_surface->form()->snapshot(), QFileInfo(m_path).absolutePath());
}

// Compares content, not history: a property changed and then set back leaves the form unmodified.
// Each call serializes the whole form, so it is not a cheap getter.
bool DesignerWindow::isModified() const { return m_surface->form() && currentText() != m_savedText; }

PropertyDialog* DesignerWindow::createPropertyDialog()
{
    const QList<fw::Control*> selection = m_surface->selectedControls();
    // selectedControls() holds hosted controls only, so a smaller count means a mixed selection:
    // three selected items of which two are hosted end in this message.
    if (selection.isEmpty() || selection.size() != m_surface->selection().size()) {
        fail(tr("Select one or more Lumisk controls to edit their properties."));
        return nullptr;
    }
    const QList<QUuid> pages = PropertyDialog::commonPages(selection);
    if (pages.isEmpty()) {
        fail(tr("The selected controls have no property page in common."));
        return nullptr;
    }

    const fw::Form::Item* first = m_surface->form()->itemOf(selection.first());
    QString name = first ? first->name : QString();
    // An index of 0 or more is shown after the name, as in command1(2); a negative one adds
    // nothing.
    if (first && first->index >= 0)
        name += QStringLiteral("(%1)").arg(first->index);
    const QString title = selection.size() == 1 ? tr("%1 Properties").arg(name)
                                                : tr("Properties of %n controls", nullptr, int(selection.size()));

    auto* dialog = new PropertyDialog(selection, title, this);
    QString error;
    // The dialog has not been handed out yet, so on failure it is deleted here, along with the
    // pages it had already made.
    if (!dialog->createPages(pages, &error)) {
        delete dialog;
        fail(error.isEmpty() ? tr("The property page cannot be shown.") : error);
        return nullptr;
    }
    return dialog;
}

void DesignerWindow::showProperties()
{
    PropertyDialog* dialog = createPropertyDialog();
    if (!dialog)
        return;
    placeBesideSelection(dialog);
    // Blocks until the dialog closes. Apply writes at once, so the controls may have changed even
    // when the user leaves with Cancel; surface and title are refreshed either way.
    dialog->exec();
    delete dialog;
    m_surface->update();
    updateTitle();
}

// Tries right, below, left and above the selection, in that order, and takes the first place where
// the whole dialog fits the screen's available area. With the selection's right edge at x 299, the
// first try starts at 315. When none fits, the dialog is not moved.
void DesignerWindow::placeBesideSelection(QWidget* dialog) const
{
    // The page changes the control at once: the user should see both.
    QRect selected;
    for (int index : m_surface->selection()) {
        const QRect r = m_surface->itemRect(index);
        // Uniting with the null starting rectangle gives the item's own, so the loop ends with the
        // bounding box of the selected items in screen coordinates.
        selected |= QRect(m_surface->mapToGlobal(r.topLeft()), r.size());
    }
    const QScreen* screen = this->screen();
    if (selected.isEmpty() || !screen)
        return;
    const QRect room = screen->availableGeometry();
    const QSize size = dialog->sizeHint();
    const int gap = 16;
    const QList<QPoint> candidates{QPoint(selected.right() + gap, selected.top()),
                                   QPoint(selected.left(), selected.bottom() + gap),
                                   QPoint(selected.left() - gap - size.width(), selected.top()),
                                   QPoint(selected.left(), selected.top() - gap - size.height())};
    for (const QPoint& at : candidates) {
        const QRect r(at, size);
        if (room.contains(r)) {
            dialog->move(at);
            return;
        }
    }
}

// Ignoring the event keeps the window open, which happens on Cancel and also when the save did not
// go through.
void DesignerWindow::closeEvent(QCloseEvent* event)
{
    if (!askToSaveChanges()) {
        event->ignore();
        return;
    }
    event->accept();
}

// True when the form in hand may go: unchanged, saved, or the user let the changes go.
bool DesignerWindow::askToSaveChanges()
{
    if (!isModified())
        return true;
    const QString name = m_path.isEmpty() ? tr("the new form") : QFileInfo(m_path).fileName();
    const auto answer =
        QMessageBox::question(this, kTitle, tr("Save the changes to %1?").arg(name),
                              QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    // Save counts only when the file was written: a cancelled Save As or a failed write returns
    // false, and the caller keeps the form.
    return answer == QMessageBox::Discard || (answer == QMessageBox::Save && save());
}

void DesignerWindow::chooseAndOpen()
{
    if (!askToSaveChanges())
        return;
    const QString path =
        QFileDialog::getOpenFileName(this, tr("Open a form"), QFileInfo(m_path).absolutePath(), kFilter);
    if (!path.isEmpty())
        openForm(path);
}

bool DesignerWindow::save()
{
    if (m_path.isEmpty())
        return saveAs();
    return saveForm(m_path);
}

// An empty path means the file dialog was cancelled, which returns false without a message; a
// failed write has already been reported by saveForm().
bool DesignerWindow::saveAs()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("Save the form as"), m_path, kFilter);
    return !path.isEmpty() && saveForm(path);
}

void DesignerWindow::updateActions()
{
    const bool hasForm = m_surface->form() != nullptr;
    m_saveAction->setEnabled(hasForm);
    m_saveAsAction->setEnabled(hasForm);
    // One hosted control is enough to enable the command; createPropertyDialog() checks for mixed
    // selections and common pages when it runs.
    m_propertiesAction->setEnabled(hasForm && !m_surface->selectedControls().isEmpty());
}

void DesignerWindow::updateTitle()
{
    if (m_path.isEmpty()) {
        setWindowTitle(m_surface->form()
                           ? QStringLiteral("%1%2 — %3")
                                 .arg(tr("Untitled"), isModified() ? QStringLiteral("*") : QString(), kTitle)
                           : kTitle);
        return;
    }
    // All three values go into one arg() call, so a file name containing something like %2 is not
    // taken for a placeholder. A changed form reads "frmCopy.frm* — lumisk-designer".
    setWindowTitle(QStringLiteral("%1%2 — %3")
                       .arg(QFileInfo(m_path).fileName(), isModified() ? QStringLiteral("*") : QString(), kTitle));
}

void DesignerWindow::fail(const QString& text)
{
    fw::Services::current().messageBox(this, text, fw::MessageIcon::Critical, kTitle);
}

} // namespace designer
