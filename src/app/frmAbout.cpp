#include "app/frmAbout.h"

#include "i18n/DialogTexts.h"
#include "platform/Icons.h"
#include "platform/Modal.h"
#include "platform/Screen.h"
#include "platform/Twips.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

using platform::twipsToPixelsX;
using platform::twipsToPixelsY;

namespace {

QRect pixels(int left, int top, int width, int height)
{
    return {twipsToPixelsX(left), twipsToPixelsY(top), twipsToPixelsX(width), twipsToPixelsY(height)};
}

// The place of a control, grown where its contents need more room.
void place(QWidget *w, int left, int top, int width, int height)
{
    // The given size is a minimum and the corner stays put. At 15 twips to a pixel, 1215 by 375
    // gives 81 by 25; a size hint of 90 by 30 makes it 90 by 30. Neighbours do not move, so set
    // font and text before the call.
    QRect r = pixels(left, top, width, height);
    const QSize hint = w->sizeHint();
    r.setWidth(qMax(r.width(), hint.width()));
    r.setHeight(qMax(r.height(), hint.height()));
    w->setGeometry(r);
}

QFont dialogFont()
{
    QFont f = QApplication::font();
    f.setPointSizeF(8.25);
    f.setBold(true);
    return f;
}

QFont logoFont(double points, bool bold)
{
    QFont f(QStringLiteral("Times New Roman"));
    f.setStyleHint(QFont::Serif);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

QLabel *picture(const QIcon &icon, QWidget *parent)
{
    auto *label = new QLabel(parent);
    const int side = twipsToPixelsX(495);
    label->setPixmap(icon.pixmap(side, side));
    return label;
}

} // namespace

frmAbout::frmAbout(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(i18n::aboutDesignCaption());
    setFont(dialogFont());
    QPalette grey = palette();
    grey.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    grey.setColor(QPalette::WindowText, Qt::black);
    setPalette(grey);
    setAutoFillBackground(true);

    fraAbout = new QFrame(this);
    fraAbout->setObjectName(QStringLiteral("fraAbout"));
    fraAbout->setFrameShape(QFrame::Box);
    fraAbout->setFrameShadow(QFrame::Sunken);
    fraAbout->setGeometry(pixels(120, 120, 4695, 3255));

    Picture1 = picture(platform::applicationIcon(), fraAbout);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setGeometry(pixels(360, 360, 495, 495));
    Picture2 = picture(platform::ownThemeIcon(QStringLiteral("internet-web-browser")), fraAbout);
    Picture2->setObjectName(QStringLiteral("Picture2"));
    Picture2->setGeometry(pixels(3480, 315, 495, 495));

    // The name as a logo in two parts.
    Label1 = new QLabel(QStringLiteral("Quil"), fraAbout);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(logoFont(18, true));
    place(Label1, 1560, 315, 1095, 375);
    Label2 = new QLabel(QStringLiteral("lane"), fraAbout);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(logoFont(15.75, false));
    place(Label2, 2040, 630, 735, 375);

    lblAbout = new QLabel(fraAbout);
    lblAbout->setObjectName(QStringLiteral("lblAbout"));
    lblAbout->setTextFormat(Qt::PlainText);
    lblAbout->setWordWrap(true);
    lblAbout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblAbout->setGeometry(pixels(1200, 1050, 3495, 2205));

    cmdAbout = new QPushButton(QStringLiteral("OK"), this);
    cmdAbout->setObjectName(QStringLiteral("cmdAbout"));
    cmdAbout->setDefault(true);
    place(cmdAbout, 3120, 3720, 1215, 375);
    // OK is the default button (Enter) and the cancel button: Esc ends the box as well.
    connect(cmdAbout, &QPushButton::clicked, this, &QDialog::accept);

    setFixedSize(twipsToPixelsX(4980) - 2 * twipsToPixelsX(45),
        qMax(cmdAbout->geometry().bottom() + 1 + twipsToPixelsY(165), twipsToPixelsY(4350 - 375)));

    // Load step: centred on the screen.
    const int topTwips = platform::Screen::heightTwips() / 2 - platform::pixelsToTwipsY(height()) / 2;
    const int leftTwips = platform::Screen::widthTwips() / 2 - platform::pixelsToTwipsX(width()) / 2;
    move(twipsToPixelsX(leftTwips), twipsToPixelsY(topTwips));
}

void ShowAboutBox(QWidget *parent, qint16 language)
{
    const QString title =
        language >= 1 && language <= 4 ? i18n::aboutTexts(language).title : i18n::aboutDesignCaption();
    const QString text = i18n::aboutText(language);

    platform::ModalQuestion question;
    question.kind = platform::ModalQuestion::OwnDialog;
    question.title = title;
    question.text = text;
    // The box is made when the real one is shown: loaded, titled, filled, then shown modal.
    question.dialog.make = [language, title, text](QWidget *owner) -> QDialog * {
        auto *box = new frmAbout(owner);
        if (language >= 1 && language <= 4)
            box->setWindowTitle(title);
        box->lblAbout->setText(text);
        return box;
    };
    platform::ask(question, parent);
}
