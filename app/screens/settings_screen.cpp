#include "screens/settings_screen.h"

#include "screens/navigator.h"
#include "services/settings_manager.h"
#include "services/settings_table.h"
#include "theme/widget_styles.h"
#include "widgets/material_icons.h"
#include "widgets/switch.h"
#include "widgets/transient_notice.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QStringList kAlgorithms = {"sha1", "md5", "crc32", "sha256", "xxh3"};

QLabel* heading(const QString& text) {
    auto* label = new QLabel(text);
    WidgetStyles::setTextStyle(label, WidgetStyles::Text::Heading);
    return label;
}

QLabel* mutedText(const QString& text) {
    auto* label = new QLabel(text);
    WidgetStyles::setTextStyle(label, WidgetStyles::Text::Note);
    label->setWordWrap(true);
    return label;
}

QFrame* divider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    return line;
}

// A scrolling column for one tab's controls.
QWidget* scrollingColumn(QVBoxLayout*& column) {
    auto* content = new QWidget;
    column = new QVBoxLayout(content);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(12);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    return scroll;
}

void finishColumn(QVBoxLayout* column) {
    column->addStretch(1);
}

} // namespace

SettingsScreen::SettingsScreen(QWidget* parent)
    : QWidget(parent), _settings(SettingsManager::instance()), _extractDirCtrl(new QLineEdit(this)),
      _compressDirCtrl(new QLineEdit(this)), _logDirCtrl(new QLineEdit(this)), _hunkSizeCtrl(new QLineEdit(this)),
      _unitSizeCtrl(new QLineEdit(this)), _threadsCtrl(new QLineEdit(this)), _liteCodecListCtrl(new QLineEdit(this)) {
    setObjectName(QStringLiteral("SettingsScreen"));
    setAccessibleName(QStringLiteral("Settings"));

    // Fields take the store's values before anything is drawn.
    using Table = SettingsTable;
    _extractDirCtrl->setText(Table::text(_settings, Setting::extractOutputDir));
    _compressDirCtrl->setText(Table::text(_settings, Setting::compressOutputDir));
    _logDirCtrl->setText(Table::text(_settings, Setting::logOutputDir));
    _hunkSizeCtrl->setText(Table::text(_settings, Setting::hunkSize));
    _unitSizeCtrl->setText(Table::text(_settings, Setting::unitSize));
    _threadsCtrl->setText(Table::text(_settings, Setting::threads));
    _liteCodecListCtrl->setText(Table::text(_settings, Setting::liteCodecList));
    const QStringList algorithms = Table::algorithms(_settings);
    _hashSha1 = algorithms.contains("sha1");
    _hashMd5 = algorithms.contains("md5");
    _hashCrc32 = algorithms.contains("crc32");
    _hashSha256 = algorithms.contains("sha256");
    _hashXxh3 = algorithms.contains("xxh3");
    _splitBin = Table::flag(_settings, Setting::splitBin);
    _cueStyle = Table::text(_settings, Setting::cueStyle);
    _logLevel = Table::text(_settings, Setting::logLevel);
    _logRead = Table::flag(_settings, Setting::logRead);
    _logHash = Table::flag(_settings, Setting::logHash);
    _logCompress = Table::flag(_settings, Setting::logCompress);
    _hashLogSvg = Table::flag(_settings, Setting::hashLogSvg);
    _hashLogLog = Table::flag(_settings, Setting::hashLogLog);
    _hashLogJson = Table::flag(_settings, Setting::hashLogJson);
    _compCodec = Table::text(_settings, Setting::compCodec);
    _liteCodec = Table::text(_settings, Setting::liteCodec);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_buildHeader());
    _tabs = new QTabWidget;
    _tabs->setDocumentMode(true);
    _tabs->addTab(_buildOutputTab(), QStringLiteral("Output"));
    _tabs->addTab(_buildCompressionTab(), QStringLiteral("Compression"));
    _tabs->addTab(_buildExtractTab(), QStringLiteral("Extract"));
    _tabs->addTab(_buildHashTab(), QStringLiteral("Hash"));
    _tabs->addTab(_buildAdvancedTab(), QStringLiteral("Advanced"));
    _tabs->setCurrentIndex(0);
    layout->addWidget(_tabs, 1);

    auto* back = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(back, &QShortcut::activated, this, [this] {
        if (Navigator* navigator = Navigator::of(this))
            navigator->maybePop();
    });
}

QWidget* SettingsScreen::_buildHeader() {
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 16, 8);

    auto* back = new QToolButton;
    back->setIcon(MaterialIcons::icon(MaterialIcon::arrowBack));
    back->setIconSize(QSize(24, 24));
    back->setToolTip(QStringLiteral("Back"));
    back->setAccessibleName(QStringLiteral("Back"));
    back->setAutoRaise(true);
    connect(back, &QToolButton::clicked, this, [this] {
        if (Navigator* navigator = Navigator::of(this))
            navigator->maybePop();
    });
    row->addWidget(back);

    auto* title = new QLabel(QStringLiteral("Settings"));
    WidgetStyles::setTextStyle(title, WidgetStyles::Text::Title);
    row->addWidget(title);
    row->addStretch(1);

    auto* save = new QPushButton(MaterialIcons::icon(MaterialIcon::save, QPalette::Highlight), QStringLiteral("Save"));
    save->setObjectName(QStringLiteral("saveButton"));
    WidgetStyles::setButtonStyle(save, WidgetStyles::Button::Text);
    connect(save, &QPushButton::clicked, this, &SettingsScreen::_save);
    row->addWidget(save);
    return bar;
}

QWidget* SettingsScreen::_buildTextField(const QString& label, QLineEdit* controller, const QString& helpText) {
    auto* field = new QWidget;
    auto* column = new QVBoxLayout(field);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* caption = new QLabel(label);
    caption->setBuddy(controller);
    controller->setAccessibleName(label);
    controller->setAccessibleDescription(helpText);
    auto* help = mutedText(helpText);
    column->addWidget(caption);
    column->addWidget(controller);
    column->addWidget(help);
    return field;
}

QWidget* SettingsScreen::_buildDirField(const QString& label, QLineEdit* controller, const QString& helpText) {
    QAction* pick = controller->addAction(MaterialIcons::icon(MaterialIcon::folder), QLineEdit::TrailingPosition);
    pick->setToolTip(QStringLiteral("Choose a folder"));
    connect(pick, &QAction::triggered, this, [this, controller] { _pickDirectory(controller); });
    return _buildTextField(label, controller, helpText);
}

QAbstractButton* SettingsScreen::_addCheckBox(QVBoxLayout* column, const QString& text, bool* field) {
    auto* box = new QCheckBox(text);
    box->setChecked(*field);
    connect(box, &QCheckBox::toggled, this, [field](bool on) { *field = on; });
    column->addWidget(box);
    return box;
}

QComboBox* SettingsScreen::_addDropDown(QVBoxLayout* column, const QString& label,
                                        const QList<std::pair<QString, QString>>& entries, QString* field) {
    auto* caption = new QLabel(label);
    auto* box = new QComboBox;
    box->setAccessibleName(label);
    caption->setBuddy(box);
    for (const auto& [text, value] : entries)
        box->addItem(text, value);
    // A hand-edited value that matches no entry selects none and is saved back unchanged.
    box->setCurrentIndex(box->findData(*field));
    connect(box, &QComboBox::activated, this, [box, field](int index) { *field = box->itemData(index).toString(); });
    column->addWidget(caption);
    column->addWidget(box);
    return box;
}

QButtonGroup* SettingsScreen::_addRadioChoice(QVBoxLayout* column, const QList<std::pair<QString, QString>>& entries,
                                              QString* field) {
    auto* group = new QButtonGroup(this);
    for (const auto& [text, value] : entries) {
        auto* radio = new QRadioButton(text);
        radio->setChecked(*field == value);
        connect(radio, &QRadioButton::toggled, this, [this, field, value](bool on) {
            if (!on)
                return;
            *field = value;
            _updateCodecListVisibility();
        });
        group->addButton(radio);
        column->addWidget(radio);
    }
    return group;
}

QWidget* SettingsScreen::_buildOutputTab() {
    QVBoxLayout* column = nullptr;
    QWidget* tab = scrollingColumn(column);
    column->addWidget(_buildDirField("Extract Output Directory", _extractDirCtrl, "Empty = same as input"));
    column->addWidget(_buildDirField("Compress Output Directory", _compressDirCtrl, "Empty = same as input"));
    column->addWidget(_buildDirField("Log Output Directory", _logDirCtrl, "\"desktop\", \"logs\", or absolute path"));
    column->addWidget(mutedText("Outputs read/hash/create/extract results and the error log."));
    column->addWidget(heading("Log Output"));
    // Compact: the three sit close together as one group.
    auto* group = new QVBoxLayout;
    group->setSpacing(0);
    column->addLayout(group);
    _addCheckBox(group, "Read", &_logRead);
    _addCheckBox(group, "Hash", &_logHash);
    _addCheckBox(group, "Create / Extract", &_logCompress);
    finishColumn(column);
    return tab;
}

QWidget* SettingsScreen::_buildCompressionTab() {
    QVBoxLayout* column = nullptr;
    QWidget* tab = scrollingColumn(column);
    column->addWidget(heading("Comp (Max Compression)"));
    _addRadioChoice(column, {{"Max compression (--best)", "best"}, {"chdman-compatible defaults (--chdman)", "chdman"}},
                    &_compCodec);
    column->addWidget(divider());
    column->addWidget(heading("Lite (Fast)"));
    _addRadioChoice(column,
                    {{"Auto (detect media/platform and choose codecs)", "auto"}, {"Custom codec list", "custom"}},
                    &_liteCodec);
    _codecListField =
        _buildTextField("Codec list", _liteCodecListCtrl, "Comma-separated, up to 4: zstd,lzma,zlib,huffman,flac");
    column->addWidget(_codecListField);
    _updateCodecListVisibility();
    column->addWidget(divider());
    for (QLineEdit* number : {_hunkSizeCtrl, _unitSizeCtrl, _threadsCtrl})
        number->setInputMethodHints(Qt::ImhDigitsOnly);
    column->addWidget(
        _buildTextField("Hunk Size (bytes)", _hunkSizeCtrl, "Default: 0 (auto, recommended for cue/gdi)"));
    column->addWidget(_buildTextField("Unit Size (bytes)", _unitSizeCtrl, "Default: 0 (auto)"));
    column->addWidget(_buildTextField("Threads", _threadsCtrl, "0 = auto-detect"));
    finishColumn(column);
    return tab;
}

QWidget* SettingsScreen::_buildExtractTab() {
    QVBoxLayout* column = nullptr;
    QWidget* tab = scrollingColumn(column);
    column->addWidget(heading("CUE/GDI Style"));
    _addDropDown(column, "Metadata style",
                 {{"chdman (default)", "chdman"}, {"redump", "redump"}, {"redump + catalog", "redump_catalog"}},
                 &_cueStyle);

    auto* toggle = new Switch("Split BIN files");
    toggle->setSubtitle("Extract to per-track BIN files");
    toggle->setAccessibleDescription("Extract to per-track BIN files");
    toggle->setChecked(_splitBin);
    connect(toggle, &Switch::toggled, this, [this](bool on) { _splitBin = on; });
    column->addWidget(toggle);
    finishColumn(column);
    return tab;
}

QWidget* SettingsScreen::_buildHashTab() {
    QVBoxLayout* column = nullptr;
    QWidget* tab = scrollingColumn(column);
    column->addWidget(heading("Hash Algorithms"));
    _addCheckBox(column, "SHA-1", &_hashSha1);
    _addCheckBox(column, "MD5", &_hashMd5);
    _addCheckBox(column, "CRC32", &_hashCrc32);
    _addCheckBox(column, "SHA-256", &_hashSha256);
    _addCheckBox(column, "XXH3", &_hashXxh3);
    column->addWidget(divider());
    column->addWidget(heading("Log Type"));
    _addCheckBox(column, "SVG", &_hashLogSvg);
    _addCheckBox(column, "Log (plain text)", &_hashLogLog);
    _addCheckBox(column, "JSON", &_hashLogJson);
    finishColumn(column);
    return tab;
}

QWidget* SettingsScreen::_buildAdvancedTab() {
    QVBoxLayout* column = nullptr;
    QWidget* tab = scrollingColumn(column);
    _addDropDown(column, "Log Level",
                 {{"Debug", "debug"},
                  {"Info", "info"},
                  {"Warning", "warning"},
                  {"Error", "error"},
                  {"Critical", "critical"},
                  {"None", "none"}},
                 &_logLevel);
    column->addWidget(heading("App Mode"));

    auto* entry = new QWidget;
    auto* entryLayout = new QHBoxLayout(entry);
    entryLayout->setContentsMargins(0, 4, 0, 4);
    entryLayout->setSpacing(16);
    auto* icon = new QLabel;
    icon->setPixmap(MaterialIcons::icon(MaterialIcon::folderSpecial, QPalette::WindowText).pixmap(24, 24));
    entryLayout->addWidget(icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new QLabel("Portable (default)"));
    texts->addWidget(mutedText("Config stored next to executable"));
    entryLayout->addLayout(texts, 1);
    column->addWidget(entry);

    auto* install = new QPushButton(MaterialIcons::icon(MaterialIcon::installDesktop), "Switch to Install Mode");
    WidgetStyles::setButtonStyle(install, WidgetStyles::Button::Tonal);
    connect(install, &QPushButton::clicked, this, [this] { _showNotice("Install mode not yet implemented"); });
    column->addWidget(install, 0, Qt::AlignLeft);
    finishColumn(column);
    return tab;
}

void SettingsScreen::_updateCodecListVisibility() {
    if (_codecListField)
        _codecListField->setVisible(_liteCodec == QLatin1String("custom"));
}

void SettingsScreen::_pickDirectory(QLineEdit* controller) {
    auto* dialog = new QFileDialog(this);
    dialog->setWindowTitle(QString());
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog is the screen's child: if the screen goes, so does the dialog and its answer.
    connect(dialog, &QFileDialog::fileSelected, this, [controller](const QString& path) {
        if (!path.isEmpty())
            controller->setText(path);
    });
    dialog->open();
}

void SettingsScreen::_save() {
    const auto set = [this](Setting setting, const SettingsManager::Value& value) {
        _settings.set(SettingsTable::key(setting), value);
    };
    set(Setting::extractOutputDir, _extractDirCtrl->text());
    set(Setting::compressOutputDir, _compressDirCtrl->text());
    set(Setting::logOutputDir, _logDirCtrl->text());
    set(Setting::hunkSize, _hunkSizeCtrl->text());
    set(Setting::unitSize, _unitSizeCtrl->text());
    set(Setting::threads, _threadsCtrl->text());
    set(Setting::liteCodecList, _liteCodecListCtrl->text());

    const bool checked[] = {_hashSha1, _hashMd5, _hashCrc32, _hashSha256, _hashXxh3};
    QStringList algorithms;
    for (qsizetype i = 0; i < kAlgorithms.size(); ++i)
        if (checked[i])
            algorithms.append(kAlgorithms[i]);
    _settings.setList(algorithms);

    set(Setting::splitBin, _splitBin);
    set(Setting::cueStyle, _cueStyle);
    set(Setting::logLevel, _logLevel);
    set(Setting::logRead, _logRead);
    set(Setting::logHash, _logHash);
    set(Setting::logCompress, _logCompress);
    set(Setting::hashLogSvg, _hashLogSvg);
    set(Setting::hashLogLog, _hashLogLog);
    set(Setting::hashLogJson, _hashLogJson);
    set(Setting::compCodec, _compCodec);
    set(Setting::liteCodec, _liteCodec);

    // The notice waits for the write, so a failure is never reported as success; nothing follows once the
    // screen is gone.
    _settings.save().then(this, [this](const QString& failure) {
        _showNotice(failure.isEmpty() ? QStringLiteral("Settings saved")
                                      : QStringLiteral("Settings could not be saved: ") + failure);
        emit saveFinished(failure);
    });
}

void SettingsScreen::_showNotice(const QString& text) {
    TransientNotice::showMessage(this, text, 1000);
}
