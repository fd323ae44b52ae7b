/*
 * Shows a fixed-size about box laid out in dialog units of an 8-point font: a picture rendered
 * once from SVG, centred labels, and two link labels whose texts and addresses come from the
 * program info. The units must be measured before any label is placed, since every geometry is
 * scaled by them. A press on the box, or on a link label away from its link, accepts the dialog.
 * paintEvent draws the picture and a grey gradient panel between it and the bottom label.
 */
#include "ui/main/AboutDlg.h"

#include "foundation/LanguageManager.h"
#include "foundation/ProgramInfo.h"
#include "foundation/TextUtilities.h"
#include "ui/kits/Desktop.h"
#include "ui/kits/QtText.h"
#include "ui/kits/SafeFormat.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

namespace {

// The program's picture, drawn for this program: a disk with an arrow bringing a file back.
const char kPictureSvg[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="220" height="36">
<defs><linearGradient id="disk" x1="0" y1="0" x2="0" y2="1">
<stop offset="0" stop-color="#5b8fd6"/><stop offset="1" stop-color="#244f8f"/></linearGradient></defs>
<rect x="2" y="8" width="40" height="24" rx="4" fill="url(#disk)" stroke="#1b3a6b"/>
<circle cx="34" cy="26" r="2.5" fill="#9fe07a"/>
<path d="M12 20 h10 v-6 l9 9 l-9 9 v-6 h-10 z" fill="#ffffff" transform="translate(-2,-6)"/>
<text x="52" y="27" font-family="DejaVu Sans" font-size="22" font-weight="bold" fill="#244f8f">Ondrevo</text>
</svg>)svg";

QString Info(const char* key)
{
    return QString::fromStdWString(theProgramInfo.GetValue(key));
}

// "#location#" in a link's address names where the link was followed from.
QString LinkAddress(const std::string& key)
{
    std::wstring address;
    // Every occurrence of the marker becomes the text AD.
    ReplaceAll(theProgramInfo.GetValue(key), address, L"#location#", L"AD");
    return QString::fromStdWString(address);
}

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
    const QFontMetrics metrics(font());
    // Dialog units of the dialog's font: a quarter of the average character width, an eighth of the
    // character height.
    m_unitX =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
        52.0 / 4.0;
    m_unitY = metrics.height() / 8.0;
    // Example: with an alphabet 312 pixels wide and a 16-pixel-high font, m_unitX is 1.5 and
    // m_unitY is 2, so the box is 348 by 286 pixels and the picture area ends 48 pixels down.
    setFixedSize(qRound(232 * m_unitX), qRound(143 * m_unitY));
    m_pictureAreaTop = qRound(24 * m_unitY);

    QSvgRenderer renderer{QByteArray(kPictureSvg)};
    // The image is filled transparent first, so whatever the SVG leaves undrawn shows the dialog
    // behind it.
    m_picture = QImage(renderer.defaultSize(), QImage::Format_ARGB32_Premultiplied);
    m_picture.fill(Qt::transparent);
    QPainter picturePainter(&m_picture);
    renderer.render(&picturePainter);

    const QString suiteName = Info("SuiteProgramName");
    setWindowTitle(SafeFormat(LanguageText("adAbout"), {suiteName}));

    QLabel* yearsAndMaker = CentredLabel(8, 35, 216, 8);
    // Texts are HTML-escaped before they go into the rich-text markup, so a < or & in a
    // translation shows as itself.
    yearsAndMaker->setText(
        QStringLiteral("<center>%1</center>")
            .arg(SafeFormat(LanguageText("adCopyright"), {Info("SuiteCopyrightYears"), Info("AuthorName")})
                     .toHtmlEscaped()));
    QLabel* latest = CentredLabel(8, 60, 216, 8);
    latest->setText(QStringLiteral("<center>%1</center>")
                        .arg(SafeFormat(LanguageText("adTheLatestVersionOf"), {suiteName}).toHtmlEscaped()));
    LinkLabel(71, "ProgramInfoPageURL", "ProgramInfoPage");
    LinkLabel(99, "AuthorSiteURL", "AuthorSite");
    // PanelRect ends the panel above this label's top edge.
    m_bottomLine = CentredLabel(8, 126, 216, 14);

    // These labels let presses through to the dialog, whose mousePressEvent closes it. Only link
    // labels get the event filter.
    for (QLabel* plain : {yearsAndMaker, latest, m_bottomLine})
        plain->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QLabel* CAboutDlg::CentredLabel(int leftDlu, int topDlu, int widthDlu, int heightDlu)
{
    auto* label = new QLabel(this);
    label->setTextFormat(Qt::RichText);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setGeometry(qRound(leftDlu * m_unitX), qRound(topDlu * m_unitY), qRound(widthDlu * m_unitX),
                       qRound(heightDlu * m_unitY) + 2);
    return label;
}

QLabel* CAboutDlg::LinkLabel(int topDlu, const std::string& urlKey, const std::string& textKey)
{
    QLabel* label = CentredLabel(8, topDlu, 216, 8);
    label->setObjectName(QString::fromStdString(urlKey));
    // Values from the override file cannot change the markup.
    label->setText(QStringLiteral("<center><font color=\"#0000FF\"><a href=\"%1\">%2</a></font></center>")
                       .arg(LinkAddress(urlKey).toHtmlEscaped(), Info(textKey.c_str()).toHtmlEscaped()));
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(label, &QLabel::linkActivated, this,
            [this](const QString& link) { Desktop().OpenUrl(this, link); });
    // Each hover report replaces m_hoveredLink, which eventFilter reads to tell a press on the
    // link from a press beside it.
    connect(label, &QLabel::linkHovered, this, [this](const QString& link) { m_hoveredLink = link; });
    label->installEventFilter(this);
    return label;
}

bool CAboutDlg::eventFilter(QObject* watched, QEvent* event)
{
    // A click on a link label away from its link closes the box like a click anywhere else.
    if (event->type() == QEvent::MouseButtonPress && m_hoveredLink.isEmpty()) {
        accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CAboutDlg::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    accept();
}

// Example: a 200-pixel-wide picture in a 348-pixel box gives x 72, and a 30-pixel-high picture in
// a 48-pixel area gives y 9.
QPoint CAboutDlg::PicturePosition() const
{
    // Computed signed, so a picture wider than the box lands left of centre.
    return QPoint((width() - m_picture.width()) / 2 - 2, (m_pictureAreaTop - m_picture.height()) / 2);
}

QRect CAboutDlg::PanelRect() const
{
    const QPoint picture = PicturePosition();
    const int top = picture.y() + m_picture.height() + 4;
    // The corners are inclusive: the panel starts four pixels below the picture and runs from x 12
    // to the width minus 13, ending five pixels above the bottom label.
    return QRect(QPoint(12, top), QPoint(width() - 12 - 1, m_bottomLine->geometry().top() - 4 - 1));
}

void CAboutDlg::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    painter.drawImage(PicturePosition(), m_picture);

    const QRect panel = PanelRect();
    // The gradient and the outline are both drawn one pixel higher than PanelRect.
    painter.translate(0, -1);
    // A diagonal grey gradient from 238 to 221, drawn as single-pixel lines.
    const int w = panel.width();
    const int h = panel.height();
    int i = 0, j = 0, k = 0, m = 0;
    // (i, j) walks down the left edge and then along the bottom, while (k, m) walks along the top
    // and then down the right edge, so each line is one anti-diagonal. The loop ends when i
    // reaches w.
    while (i < w && j < h) {
        if (j < h - 1)
            ++j;
        else
            ++i;
        if (k < w - 1)
            ++k;
        else
            ++m;
        // The division truncates towards zero: with w 100 and i + j 50, the offset is -8.5 cut to
        // -8, giving grey 230.
        const int grey = 238 + (221 - 238) * (i + j) / w;
        painter.setPen(QColor(grey, grey, grey));
        painter.drawLine(panel.left() + i, panel.top() + j, panel.left() + k, panel.top() + m);
    }
    painter.setPen(QColor(200, 200, 200));
    // The rectangle is shrunk by one so the one-pixel outline falls on the panel's last row and
    // column.
    painter.drawRect(panel.adjusted(0, 0, -1, -1));
}
