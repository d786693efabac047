#include "browser/Form3.h"

#include "browser/Browser.h"
#include "document/DocumentHost.h"
#include "platform/Icons.h"
#include "platform/Twips.h"
#include "settings/Registry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

using platform::twipsToPixelsX;
using platform::twipsToPixelsY;

namespace {

// The open dialog. It is null from the moment the dialog accepts its close, which comes before the
// object itself is destroyed.
QPointer<Form3> g_form;

QRect pixels(int left, int top, int width, int height)
{
    return {twipsToPixelsX(left), twipsToPixelsY(top), twipsToPixelsX(width), twipsToPixelsY(height)};
}

// The place of a control, grown where its caption needs more room.
void place(QWidget *w, int left, int top, int width, int height)
{
    QRect r = pixels(left, top, width, height);
    // The width grows to the full size hint, the height to at most twice the planned one: a
    // control planned 15 pixels high becomes 22 for a hint of 22, but stops at 30 for a hint of
    // 40.
    r.setWidth(qMax(r.width(), w->sizeHint().width()));
    r.setHeight(qMax(r.height(), qMin(w->sizeHint().height(), 2 * r.height())));
    w->setGeometry(r);
}

QLabel *picture(const QString &iconName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    const int side = twipsToPixelsX(495);
    label->setPixmap(platform::ownThemeIcon(iconName).pixmap(side, side));
    return label;
}

} // namespace

Form3 *Form3::instance() { return g_form; }

Form3::Form3(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Preferences"));
    setWindowIcon(platform::ownThemeIcon(QStringLiteral("internet-web-browser")));
    setAttribute(Qt::WA_DeleteOnClose);

    Label3 = new QLabel(
        QStringLiteral("Customize the browser by entering URLs to connect as Start Page and Search Page :"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setWordWrap(true);
    Label3->setGeometry(pixels(960, 315, 4455, 435 + 120));
    Label1 = new QLabel(QStringLiteral("Start Page :"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    place(Label1, 480, 1260, 975, 225);
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    place(Text1, 1680, 1155, 3855, 285);
    Label2 = new QLabel(QStringLiteral("Search Page :"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    place(Label2, 360, 2205, 1095, 225);
    Text2 = new QLineEdit(this);
    Text2->setObjectName(QStringLiteral("Text2"));
    place(Text2, 1680, 2100, 3855, 285);
    Picture1 = picture(QStringLiteral("go-home"), this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setGeometry(pixels(480, 2835, 495, 495));
    Picture2 = picture(QStringLiteral("system-search"), this);
    Picture2->setObjectName(QStringLiteral("Picture2"));
    Picture2->setGeometry(pixels(1560, 2835, 495, 495));
    PrefButtonOk = new QPushButton(QStringLiteral("OK"), this);
    PrefButtonOk->setObjectName(QStringLiteral("PrefButtonOk"));
    place(PrefButtonOk, 2760, 2835, 1095, 330);
    PrefCancel = new QPushButton(QStringLiteral("Cancel"), this);
    PrefCancel->setObjectName(QStringLiteral("PrefCancel"));
    place(PrefCancel, 4320, 2835, 1095, 330);
    // Neither button is the default: Return presses nothing.
    PrefButtonOk->setAutoDefault(false);
    PrefCancel->setAutoDefault(false);

    connect(PrefButtonOk, &QPushButton::clicked, this, &Form3::onOk);
    connect(PrefCancel, &QPushButton::clicked, this, &QWidget::close);

    int right = 0, bottom = 0;
    for (const QWidget *w : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        right = qMax(right, w->geometry().right() + 1);
        bottom = qMax(bottom, w->geometry().bottom() + 1);
    }
    setFixedSize(qMax(twipsToPixelsX(6375 - 90), right + twipsToPixelsX(360)),
        qMax(twipsToPixelsY(3600 - 405), bottom + twipsToPixelsY(240)));
    move(twipsToPixelsX(4785), twipsToPixelsY(3960));
}

Form3::~Form3()
{
    // Matters when the dialog is destroyed without being closed, for instance along with its
    // parent. After a normal close g_form may already hold a newer dialog, which must stay
    // registered.
    if (g_form == this)
        g_form = nullptr;
}

void Form3::load()
{
    // Both reads leave their value in the shared RegistryResult, so the first must be copied to
    // its field before the second read replaces it.
    ReadRegistryValue(QString::fromLatin1(PreferencesKeyPath), QStringLiteral("startpage"));
    Text1->setText(RegistryResult.toString());
    ReadRegistryValue(QString::fromLatin1(PreferencesKeyPath), QStringLiteral("Search Page"));
    Text2->setText(RegistryResult.toString());
}

void Form3::onOk()
{
    // The run's variables change too, so the new addresses apply without a restart. The texts are
    // taken exactly as typed, empty ones included.
    StartPageUrl = Text1->text();
    SearchPageUrl = Text2->text();
    WriteRegistryValue(QString::fromLatin1(PreferencesKeyPath), QStringLiteral("startpage"), StartPageUrl, 1);
    WriteRegistryValue(QString::fromLatin1(PreferencesKeyPath), QStringLiteral("Search Page"), SearchPageUrl, 1);
    close();
}

void Form3::keyPressEvent(QKeyEvent *event)
{
    // Enter and Esc press neither button and do not close the dialog.
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter: event->accept(); return;
    default: QDialog::keyPressEvent(event);
    }
}

void Form3::closeEvent(QCloseEvent *event)
{
    // Closing, by Cancel or the window frame, stores nothing; OK stored before it closed.
    event->accept();
    // Deletion on close is deferred to the event loop. Clearing the pointer now lets a Preferences
    // command in between open a new dialog instead of raising this dying one.
    if (g_form == this)
        g_form = nullptr;
    // Goes past QDialog's handler, which would turn the close into a reject().
    QWidget::closeEvent(event);
}

// The Preferences command: the dialog modeless, loaded when it is closed; an open one comes
// to the front as it is.
void ShowPreferences(DocumentHost &host)
{
    // load() is not called again here, so text typed but not yet stored survives.
    if (Form3 *open = g_form) {
        open->raise();
        open->activateWindow();
        return;
    }
    auto *form = new Form3(host.hostWidget());
    g_form = form;
    form->load();
    form->show();
    form->raise();
    form->activateWindow();
}
