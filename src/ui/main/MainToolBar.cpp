/*
 * Renders the toolbar pictures from SVG resources, builds the five command actions and animates
 * the pulsing button. The constructor renders ten glow frames each for Search and Undelete (glow =
 * frame / 9, from 0 to 1), then one still picture each for Preferences, Help and About, giving 23
 * icons. CToolbarPulse chooses the button and frame. Each pulse-timer tick asks it for a frame and
 * swaps that action's icon, storing the frame in the action's "frame" property, which ButtonFrame
 * reads back. UpdatePulse must choose a button before StartPulse shows anything.
 */
#include "ui/main/MainToolBar.h"

#include "ui/kits/QtText.h"

#include <QAction>
#include <QPainter>
#include <QRadialGradient>
#include <QSvgRenderer>
#include <QTimer>
#include <QToolButton>

namespace {

// Frames per pulsing button. Ten matches CToolbarPulse's base images 0 and 10 and its steps 0-9.
constexpr int kPulseFrames = 10;
constexpr int kButtonSize = 38;
// Each icon carries both pixmap sizes, and QIcon picks between them for the size asked.
constexpr int kPictureResolutions[] = {32, 64};
// Milliseconds per step. One full cycle (1..9, then 8..0) is 18 ticks, about 3.06 s.
constexpr int kPulseInterval = 170;

struct ToolbarCommand
{
    CMainToolBar::CommandId Id;
    const char* Picture;
    const char* TooltipId;
};

// Table order is the button order and the index into m_commands; CommandSlot searches it by id.
constexpr ToolbarCommand kCommands[] = {
    {CMainToolBar::ID_SEARCH_FOR_DELETED_FILES, "search", "mdtbSearchForDeletedFiles"},
    {CMainToolBar::ID_UNDELETE_SELECTED_FILES, "undelete", "mdtbUndeleteSelectedFiles"},
    {CMainToolBar::ID_PREFERENCES, "preferences", "mdtbPreferences"},
    {CMainToolBar::ID_HELP_CONTENTS, "help", "mdtbHelp"},
    {CMainToolBar::ID_ABOUT, "about", "mdtbAbout"},
};

QPixmap RenderPicture(const QString& file, int size, double glow)
{
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    if (glow > 0.0) {
        // A halo behind the picture that swells and fades with the pulse.
        const QColor warm(255, 200, 40, static_cast<int>(230 * glow));
        // The gradient is solid to 60 % of the radius and fades to clear at 0.72 × size. At 32 px
        // that is about 23 px, just past the corners (about 22.6 px from the centre).
        QRadialGradient halo(QPointF(size / 2.0, size / 2.0), size * 0.72);
        halo.setColorAt(0.0, warm);
        halo.setColorAt(0.6, warm);
        halo.setColorAt(1.0, QColor(255, 200, 40, 0));
        painter.fillRect(picture.rect(), halo);
    }
    // The SVG is drawn over the halo, scaled to the whole square.
    QSvgRenderer(file).render(&painter, QRectF(0, 0, size, size));
    return picture;
}

// One toolbar image: the normal picture (with the pulse's glow), and the hot and disabled ones.
QIcon MakeImage(const char* name, double glow)
{
    const QString base = QStringLiteral(":/toolbar/%1").arg(QLatin1String(name));
    QIcon icon;
    // The hot and disabled pictures never glow, so the pulse shows only in the Normal mode.
    for (const int size : kPictureResolutions) {
        icon.addPixmap(RenderPicture(base + QStringLiteral(".svg"), size, glow), QIcon::Normal);
        icon.addPixmap(RenderPicture(base + QStringLiteral("-hot.svg"), size, 0.0), QIcon::Active);
        icon.addPixmap(RenderPicture(base + QStringLiteral("-disabled.svg"), size, 0.0), QIcon::Disabled);
    }
    return icon;
}

int CommandSlot(CMainToolBar::CommandId id)
{
    for (int slot = 0; slot < static_cast<int>(std::size(kCommands)); ++slot) {
        if (kCommands[slot].Id == id)
            return slot;
    }
    // Ids not in the table give -1, and Command then returns null.
    return -1;
}

} // namespace

CMainToolBar::CMainToolBar(QWidget* parent) : QToolBar(parent), m_pulseTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("toolBar"));
    // Search first, then Undelete, gives the frame ranges 0-9 and 10-19 that CToolbarPulse
    // expects.
    for (const char* pulsing : {"search", "undelete"}) {
        for (int frame = 0; frame < kPulseFrames; ++frame)
            m_images.push_back(MakeImage(pulsing, static_cast<double>(frame) / (kPulseFrames - 1)));
    }
    for (const char* still : {"preferences", "help", "about"})
        m_images.push_back(MakeImage(still, 0.0));

    setIconSize(QSize(kIconSize, kIconSize));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setMovable(false);
    setFloatable(false);
    // Maps each slot to its picture: Search frame 0, Undelete frame 10, then 20-22 in the order
    // the still pictures were pushed.
    const int stillImages[] = {CToolbarPulse::kSearchBaseImage, CToolbarPulse::kUndeleteBaseImage, 20, 21,
                               22};
    for (int slot = 0; slot < static_cast<int>(std::size(kCommands)); ++slot) {
        // Separators before Preferences and before Help split the buttons into three groups.
        if (kCommands[slot].Id == ID_PREFERENCES || kCommands[slot].Id == ID_HELP_CONTENTS)
            addSeparator();
        QAction* action = addAction(m_images[static_cast<size_t>(stillImages[slot])], QString());
        // The action carries its command id as data.
        action->setData(kCommands[slot].Id);
        m_commands[static_cast<size_t>(slot)] = action;
        // A fixed 38-pixel square around the 32-pixel icon keeps every button the same size.
        if (auto* button = qobject_cast<QToolButton*>(widgetForAction(action)))
            button->setFixedSize(kButtonSize, kButtonSize);
    }
    Command(ID_HELP_CONTENTS)->setShortcut(QKeySequence::HelpContents);

    m_pulseTimer->setObjectName(QStringLiteral("pulseTimer"));
    m_pulseTimer->setInterval(kPulseInterval);
    connect(m_pulseTimer, &QTimer::timeout, this, &CMainToolBar::OnPulseTick);
}

QAction* CMainToolBar::Command(CommandId id) const
{
    const int slot = CommandSlot(id);
    return slot < 0 ? nullptr : m_commands[static_cast<size_t>(slot)];
}

void CMainToolBar::UpdateTexts()
{
    for (const ToolbarCommand& command : kCommands) {
        QAction* action = Command(command.Id);
        // Tooltip and text come from the same language text.
        action->setToolTip(LanguageText(command.TooltipId));
        action->setText(LanguageText(command.TooltipId));
    }
}

int CMainToolBar::ButtonFrame(CommandId id) const
{
    const QAction* action = Command(id);
    // Only the two pulsing buttons have frames; any other id, or one without an action, gives -1.
    if (action == nullptr || (id != ID_SEARCH_FOR_DELETED_FILES && id != ID_UNDELETE_SELECTED_FILES))
        return -1;
    return action->property("frame").toInt();
}

void CMainToolBar::ShowButtonFrame(CommandId id, int frame)
{
    QAction* action = Command(id);
    // The frame indexes m_images directly: 0-9 are Search pictures and 10-19 Undelete pictures.
    action->setIcon(m_images[static_cast<size_t>(frame)]);
    action->setProperty("frame", frame);
}

void CMainToolBar::UpdatePulse(bool wizardRunning, bool anyResults)
{
    // Update restarts the steps and names the button whose picture must go back to its first
    // frame.
    const CToolbarPulse::Button reset = m_pulse.Update(wizardRunning, anyResults);
    // While a wizard runs, both buttons show their first frame, whatever Update returned.
    if (wizardRunning) {
        ShowButtonFrame(ID_SEARCH_FOR_DELETED_FILES, CToolbarPulse::kSearchBaseImage);
        ShowButtonFrame(ID_UNDELETE_SELECTED_FILES, CToolbarPulse::kUndeleteBaseImage);
    } else if (reset == CToolbarPulse::Search) {
        ShowButtonFrame(ID_SEARCH_FOR_DELETED_FILES, CToolbarPulse::kSearchBaseImage);
    } else if (reset == CToolbarPulse::Undelete) {
        ShowButtonFrame(ID_UNDELETE_SELECTED_FILES, CToolbarPulse::kUndeleteBaseImage);
    }
}

void CMainToolBar::StartPulse()
{
    m_pulseTimer->start();
}

void CMainToolBar::StopPulse()
{
    m_pulseTimer->stop();
}

void CMainToolBar::OnPulseTick()
{
    // Nothing pulses while a wizard runs.
    if (m_pulse.PulseButton() == CToolbarPulse::None)
        return;
    const CommandId pulsing = m_pulse.PulseButton() == CToolbarPulse::Search ? ID_SEARCH_FOR_DELETED_FILES
                                                                             : ID_UNDELETE_SELECTED_FILES;
    const QWidget* button = widgetForAction(Command(pulsing));
    // The step advances even under the mouse, but then no frame comes back and the icon stays as
    // it is.
    const std::optional<int> frame = m_pulse.Tick(button != nullptr && button->underMouse());
    if (frame)
        ShowButtonFrame(pulsing, *frame);
}
