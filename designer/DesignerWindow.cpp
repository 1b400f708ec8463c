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
#include <QStatusBar>
#include <QtDebug>

namespace designer {

namespace {
const QString kTitle = QStringLiteral("lumisk-designer");
const QString kFilter = QStringLiteral("Form files (*.frm);;All files (*)");
}

DesignerWindow::DesignerWindow(QWidget* parent)
    : QMainWindow(parent)
{
    // The control library this designer ships with; found beside the program first.
    fw::ObjectFactory::addServerLibrary(QStringLiteral("Lumisk"));

    m_surface = new DesignSurface;
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(m_surface);
    m_scroll->setAlignment(Qt::AlignCenter);
    m_scroll->setBackgroundRole(QPalette::Dark);
    setCentralWidget(m_scroll);

    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&Open…"), QKeySequence::Open, this, &DesignerWindow::chooseAndOpen);
    m_saveAction = file->addAction(tr("&Save"), QKeySequence::Save, this, [this] { save(); });
    m_saveAsAction = file->addAction(tr("Save &As…"), QKeySequence::SaveAs, this, [this] { saveAs(); });
    file->addSeparator();
    file->addAction(tr("&Quit"), QKeySequence::Quit, this, &QWidget::close);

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
    connect(m_palette, &QListWidget::itemClicked, this, [this](QListWidgetItem* entry) {
        if (!m_surface->form())
            return;
        const QList<fw::CoClassInfo> classes = fw::ObjectFactory::controlClasses();
        for (const fw::CoClassInfo& cls : classes) {
            if (cls.clsid == QUuid::fromString(entry->data(Qt::UserRole).toString())) {
                m_surface->beginPlacing(cls);
                m_status->setText(tr("Drag a rectangle on the form to place a %1; Escape cancels.").arg(cls.name));
                return;
            }
        }
    });
    connect(m_surface, &DesignSurface::placingChanged, this, [this](bool placing) {
        if (placing)
            return;
        m_palette->clearSelection();
        m_status->setText(selectionHint());
    });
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
    m_path = QFileInfo(path).absoluteFilePath();
    warnings += m_surface->form()->warnings();
    for (const QString& w : warnings)
        qWarning().noquote() << QFileInfo(path).fileName() + QStringLiteral(": ") + w;
    watchForm();
    m_savedText = currentText();
    m_status->setText(warnings.isEmpty()
                          ? selectionHint()
                          : tr("%n part(s) of the form could not be read; see the terminal.", nullptr,
                               int(warnings.size())));
    updateActions();
    updateTitle();
    return true;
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
        auto* entry = new QListWidgetItem(QIcon(QPixmap::fromImage(bitmap)), cls.name, m_palette);
        entry->setData(Qt::UserRole, cls.clsid.toString(QUuid::WithBraces));
        entry->setToolTip(cls.progId);
    }
}

void DesignerWindow::watchForm()
{
    if (fw::Form* form = m_surface->form())
        connect(form, &fw::Form::controlPropertyChanged, this, &DesignerWindow::updateTitle, Qt::QueuedConnection);
}

bool DesignerWindow::saveForm(const QString& path)
{
    if (!m_surface->form())
        return false;
    try {
        fw::FormFile::saveInPlace(path, m_surface->form()->save());
    } catch (const fw::Error& e) {
        fail(e.description());
        return false;
    }
    m_path = QFileInfo(path).absoluteFilePath();
    m_savedText = currentText();
    updateTitle();
    return true;
}

QByteArray DesignerWindow::currentText() const
{
    if (!m_surface->form())
        return {};
    return fw::FormFile::serializeInPlace(m_surface->form()->save(), QFileInfo(m_path).absolutePath());
}

bool DesignerWindow::isModified() const
{
    return m_surface->form() && currentText() != m_savedText;
}

PropertyDialog* DesignerWindow::createPropertyDialog()
{
    const QList<fw::Control*> selection = m_surface->selectedControls();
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
    if (first && first->index >= 0)
        name += QStringLiteral("(%1)").arg(first->index);
    const QString title = selection.size() == 1 ? tr("%1 Properties").arg(name)
                                                : tr("Properties of %n controls", nullptr, int(selection.size()));

    auto* dialog = new PropertyDialog(selection, title, this);
    QString error;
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
    dialog->exec();
    delete dialog;
    m_surface->update();
    updateTitle();
}

void DesignerWindow::placeBesideSelection(QWidget* dialog) const
{
    // The page changes the control at once: the user should see both.
    QRect selected;
    for (int index : m_surface->selection()) {
        const QRect r = m_surface->itemRect(index);
        selected |= QRect(m_surface->mapToGlobal(r.topLeft()), r.size());
    }
    const QScreen* screen = this->screen();
    if (selected.isEmpty() || !screen)
        return;
    const QRect room = screen->availableGeometry();
    const QSize size = dialog->sizeHint();
    const int gap = 16;
    const QList<QPoint> candidates{
        QPoint(selected.right() + gap, selected.top()),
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

void DesignerWindow::closeEvent(QCloseEvent* event)
{
    if (isModified()) {
        const auto answer = QMessageBox::question(
            this, kTitle, tr("Save the changes to %1?").arg(QFileInfo(m_path).fileName()),
            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
        if (answer == QMessageBox::Cancel || (answer == QMessageBox::Save && !save())) {
            event->ignore();
            return;
        }
    }
    event->accept();
}

void DesignerWindow::chooseAndOpen()
{
    if (isModified()) {
        const auto answer = QMessageBox::question(
            this, kTitle, tr("Save the changes to %1?").arg(QFileInfo(m_path).fileName()),
            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
        if (answer == QMessageBox::Cancel || (answer == QMessageBox::Save && !save()))
            return;
    }
    const QString path = QFileDialog::getOpenFileName(this, tr("Open a form"), QFileInfo(m_path).absolutePath(),
                                                      kFilter);
    if (!path.isEmpty())
        openForm(path);
}

bool DesignerWindow::save()
{
    if (m_path.isEmpty())
        return saveAs();
    return saveForm(m_path);
}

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
    m_propertiesAction->setEnabled(hasForm && !m_surface->selectedControls().isEmpty());
}

void DesignerWindow::updateTitle()
{
    if (m_path.isEmpty()) {
        setWindowTitle(kTitle);
        return;
    }
    setWindowTitle(QStringLiteral("%1%2 — %3")
                       .arg(QFileInfo(m_path).fileName(), isModified() ? QStringLiteral("*") : QString(), kTitle));
}

void DesignerWindow::fail(const QString& text)
{
    fw::Services::current().messageBox(this, text, fw::MessageIcon::Critical, kTitle);
}

} // namespace designer
