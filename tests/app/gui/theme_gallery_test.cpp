// Every control kind the app uses, in the light and the dark scheme, rendered offscreen. The test checks
// that the window is painted in the scheme's colours; with TESSALY_GALLERY_DIR set it also writes the
// pictures there for a person to look at.
#include "theme/theme_controller.h"
#include "theme/theme_roles.h"
#include "theme/widget_styles.h"
#include "widgets/switch.h"
#include "widgets/transient_notice.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDBusConnection>
#include <QDialogButtonBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Icons drawn from the Material icon font, as the app's own icon buttons are.
QToolButton* iconButton(const QString& ligature, const QString& tip) {
    // The button has no parent here; it gets one when its layout is attached to a widget, and that
    // widget then deletes it.
    auto* button = new QToolButton;
    // 48 device pixels at a ratio of 2 make a 24 by 24 logical square. The ratio is set before the
    // painter opens, so the rectangle and the font size below are in logical units.
    QPixmap pixmap(48, 48);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QFont icons(QStringLiteral("Material Icons"));
    icons.setPixelSize(24);
    painter.setFont(icons);
    // The colour is read once, at build time. A later palette change leaves the pixmap as it is,
    // so the gallery has to be built after the scheme has settled.
    painter.setPen(ThemeRoles::onSurfaceVariant(QApplication::palette()));
    painter.drawText(QRect(0, 0, 24, 24), Qt::AlignCenter, ligature);
    // Painting has to end before the pixmap is copied into the icon.
    painter.end();
    button->setIcon(QIcon(pixmap));
    button->setIconSize(QSize(24, 24));
    button->setToolTip(tip);
    return button;
}

QWidget* directoryField(const QString& label, const QString& text, const QString& help) {
    auto* box = new QWidget;
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(4);
    auto* caption = new QLabel(label);
    WidgetStyles::setTextStyle(caption, WidgetStyles::Text::Note);
    auto* edit = new QLineEdit(text);
    // Placeholder text shows just while the field is empty: the extract field shows its help
    // twice, the log field, which holds "desktop", once.
    edit->setPlaceholderText(help);
    auto* note = new QLabel(help);
    WidgetStyles::setTextStyle(note, WidgetStyles::Text::Note);
    grid->addWidget(caption, 0, 0);
    grid->addWidget(edit, 1, 0);
    grid->addWidget(iconButton(QStringLiteral("folder_open"), QStringLiteral("Choose")), 1, 1);
    grid->addWidget(note, 2, 0);
    return box;
}

QWidget* heading(const QString& text) {
    auto* label = new QLabel(text);
    WidgetStyles::setTextStyle(label, WidgetStyles::Text::Heading);
    return label;
}

QFrame* divider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    return line;
}

// Builds the window from parentless widgets. Adding a layout to a parent layout reparents the
// widgets already in it, so the whole tree ends up under the returned window and is deleted with
// it.
std::unique_ptr<QWidget> buildGallery() {
    auto window = std::make_unique<QWidget>();
    window->resize(1000, 760);
    auto* root = new QVBoxLayout(window.get());
    root->setContentsMargins(16, 8, 16, 16);

    auto* bar = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Settings"));
    WidgetStyles::setTextStyle(title, WidgetStyles::Text::Title);
    bar->addWidget(iconButton(QStringLiteral("arrow_back"), QStringLiteral("Back")));
    bar->addWidget(title);
    bar->addStretch();
    auto* save = new QPushButton(QStringLiteral("Save"));
    WidgetStyles::setButtonStyle(save, WidgetStyles::Button::Text);
    bar->addWidget(save);
    bar->addWidget(iconButton(QStringLiteral("settings"), QStringLiteral("Settings")));
    bar->addWidget(iconButton(QStringLiteral("close"), QStringLiteral("Close")));
    root->addLayout(bar);

    auto* tabs = new QTabWidget;
    for (const char* name : {"Output", "Compression", "Extract", "Hash", "Advanced"})
        tabs->addTab(new QWidget, QString::fromLatin1(name));
    // removeTab drops the placeholder's tab without deleting its page. Compression moves to index
    // 0 and becomes current.
    tabs->removeTab(0);
    auto* page = new QWidget;
    tabs->insertTab(0, page, QStringLiteral("Output"));
    // Inserting in front of the current tab keeps that tab current, now at index 1, so Output has
    // to be selected explicitly.
    tabs->setCurrentIndex(0);
    root->addWidget(tabs, 1);

    auto* columns = new QHBoxLayout(page);
    columns->setContentsMargins(0, 16, 0, 0);
    columns->setSpacing(32);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    left->setSpacing(8);
    right->setSpacing(8);
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);

    left->addWidget(
        directoryField(QStringLiteral("Extract Output Directory"), QString(), QStringLiteral("Empty = same as input")));
    left->addWidget(directoryField(QStringLiteral("Log Output Directory"), QStringLiteral("desktop"),
                                   QStringLiteral("\"desktop\", \"logs\", or absolute path")));
    left->addWidget(heading(QStringLiteral("Log Output")));
    auto* read = new QCheckBox(QStringLiteral("Read"));
    read->setChecked(true);
    left->addWidget(read);
    left->addWidget(new QCheckBox(QStringLiteral("Hash")));
    auto* partial = new QCheckBox(QStringLiteral("Create / Extract (disabled)"));
    partial->setChecked(true);
    partial->setEnabled(false);
    left->addWidget(partial);
    left->addWidget(divider());
    left->addWidget(heading(QStringLiteral("Comp (Max Compression)")));
    auto* best = new QRadioButton(QStringLiteral("Max compression (--best)"));
    // Both radio buttons end up with the page as parent, and buttons with one parent exclude each
    // other, so just this one is checked.
    best->setChecked(true);
    left->addWidget(best);
    left->addWidget(new QRadioButton(QStringLiteral("chdman-compatible defaults (--chdman)")));
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("chdman (default)"), QStringLiteral("redump"), QStringLiteral("redump + catalog")});
    left->addWidget(combo);
    left->addStretch();

    auto* split = new Switch(QStringLiteral("Split BIN files"));
    split->setSubtitle(QStringLiteral("Extract to per-track BIN files"));
    split->setChecked(true);
    right->addWidget(split);
    right->addWidget(new Switch(QStringLiteral("A switch that is off")));
    auto* disabledSwitch = new Switch(QStringLiteral("Disabled"));
    disabledSwitch->setEnabled(false);
    right->addWidget(disabledSwitch);
    right->addWidget(divider());

    auto* buttons = new QGridLayout;
    const std::pair<const char*, WidgetStyles::Button> kinds[] = {{"Filled", WidgetStyles::Button::Filled},
                                                                  {"Tonal", WidgetStyles::Button::Tonal},
                                                                  {"Outlined", WidgetStyles::Button::Outlined},
                                                                  {"Text", WidgetStyles::Button::Text}};
    // The bound matches the four entries of kinds. Row 0 holds the enabled button and row 1 its
    // disabled twin: Tonal, at i = 1, sits at (0, 1) and (1, 1).
    for (int i = 0; i < 4; ++i) {
        auto* on = new QPushButton(QString::fromLatin1(kinds[i].first));
        WidgetStyles::setButtonStyle(on, kinds[i].second);
        auto* off = new QPushButton(QString::fromLatin1(kinds[i].first));
        WidgetStyles::setButtonStyle(off, kinds[i].second);
        off->setEnabled(false);
        buttons->addWidget(on, 0, i);
        buttons->addWidget(off, 1, i);
    }
    right->addLayout(buttons);
    auto* install = new QPushButton(QStringLiteral("Switch to Install Mode"));
    WidgetStyles::setButtonStyle(install, WidgetStyles::Button::Tonal);
    right->addWidget(install, 0, Qt::AlignLeft);

    auto* determinate = new QProgressBar;
    determinate->setValue(50);
    determinate->setTextVisible(false);
    right->addWidget(determinate);
    auto* busy = new QProgressBar;
    // Equal limits of 0 switch the bar to its busy display, which has no percentage.
    busy->setRange(0, 0);
    right->addWidget(busy);

    auto* scroll = new QScrollArea;
    auto* log = new QLabel;
    QStringList lines;
    // Forty lines are far taller than the 120 pixels the area gets, so it has to scroll.
    for (int i = 1; i <= 40; ++i)
        lines << QStringLiteral("Processing: /home/user/discs/game %1.cue").arg(i);
    log->setText(lines.join(QLatin1Char('\n')));
    log->setFont(QFont(QStringLiteral("monospace"), 10));
    // Comes after the text and the font, because the area sizes the label from its size hint at
    // this moment.
    scroll->setWidget(log);
    scroll->setFixedHeight(120);
    scroll->setStyleSheet(QString());
    right->addWidget(scroll);
    auto* note = new QLabel(QStringLiteral("Outputs read/hash/create/extract results and the error log."));
    WidgetStyles::setTextStyle(note, WidgetStyles::Text::Note);
    right->addWidget(note);
    right->addStretch();
    return window;
}

// The wait runs the event loop, so showing, layout and pending repaints are done before the widget
// is rendered into an image.
QImage grabAfterEvents(QWidget* widget) {
    QTest::qWait(250);
    return widget->grab().toImage();
}

// Unset and empty mean the same: nothing is written. The directory must exist, since saving an
// image does not create it.
void saveIfAsked(const QImage& image, const QString& name) {
    const QString dir = qEnvironmentVariable("TESSALY_GALLERY_DIR");
    if (!dir.isEmpty())
        image.save(QDir(dir).filePath(name));
}

// Takes each scheme through the same steps: switch, wait out the transition, build a new gallery,
// then grab the window, a message box and the combo popup. The pictures of the popup are saved but
// not checked.
TEST(ThemeGallery, PaintsEveryControlInTheSchemeColours) {
    ThemeController* theme = ThemeController::install(*qApp, QDBusConnection(QStringLiteral("tessaly-gallery-no-bus")));
    for (bool dark : {false, true}) {
        theme->setMode(dark ? ThemeController::Mode::Dark : ThemeController::Mode::Light);
        QTest::qWait(ThemeController::kTransitionMs + 100);
        ASSERT_FALSE(theme->isAnimating());
        const MaterialScheme& scheme = ThemeController::scheme(dark);

        auto window = buildGallery();
        window->show();
        TransientNotice::showMessage(window.get(), QStringLiteral("Settings saved"), 5000);
        const QImage shot = grabAfterEvents(window.get());
        saveIfAsked(shot, dark ? QStringLiteral("gallery-dark.png") : QStringLiteral("gallery-light.png"));
        // The root layout has a left margin of 16, so x = 2 at mid-height is bare window
        // background.
        EXPECT_EQ(shot.pixel(2, shot.height() / 2), scheme.surface);

        // The box lives on the stack and has the window as parent. Being declared later it is
        // destroyed first and detaches itself; in the other order the window would delete it.
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Operation in progress"),
                        QStringLiteral("Cancel the current operation and exit?"), QMessageBox::NoButton, window.get());
        box.addButton(QStringLiteral("Stay"), QMessageBox::RejectRole);
        box.addButton(QStringLiteral("Exit"), QMessageBox::AcceptRole);
        box.show();
        const QImage dialog = grabAfterEvents(&box);
        saveIfAsked(dialog, dark ? QStringLiteral("dialog-dark.png") : QStringLiteral("dialog-light.png"));
        EXPECT_EQ(dialog.pixel(2, 2), scheme.surfaceContainerHigh);
        box.hide();

        auto* combo = window->findChild<QComboBox*>();
        combo->showPopup();
        // The view sits inside a separate popup window; grabbing view()->window() takes in the
        // frame around the list.
        const QImage popup = grabAfterEvents(combo->view()->window());
        saveIfAsked(popup, dark ? QStringLiteral("popup-dark.png") : QStringLiteral("popup-light.png"));
        combo->hidePopup();
    }
    // The controller is installed on the application and outlives this test, so the dark mode of
    // the last pass is taken back.
    theme->setMode(ThemeController::Mode::FollowDesktop);
}

} // namespace
