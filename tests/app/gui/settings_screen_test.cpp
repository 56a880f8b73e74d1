/*
 * Opens the settings screen against a SettingsStore loaded from a temporary folder, edits its
 * controls as a user would, and checks the stored values and the text of the settings file.
 * Controls are found by the names or texts a user meets, so renaming one in the screen means
 * renaming it here. The store is a single shared instance: load() reads it again from the test's
 * folders, and calling it after a save shows what a restart of the program would find. Saving
 * answers through a signal, which the save helper waits for.
 */
#include "../test_files.h"
#include "screens/settings_screen.h"
#include "services/settings/settings_store.h"
#include "widgets/folder_list_field.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Finds an edit box by its accessible name, since its text is what the tests change. Gives null
// when there is none, so tests assert on the result where a missing field should be reported
// rather than crash. The screen keeps ownership.
QLineEdit* field(QWidget* screen, const QString& name) {
    for (QLineEdit* edit : screen->findChildren<QLineEdit*>())
        if (edit->accessibleName() == name)
            return edit;
    return nullptr;
}

// Covers push buttons, check boxes and radio buttons alike. The accessible name counts only for a
// button without text, so a button with text is found by that text alone.
QAbstractButton* button(QWidget* screen, const QString& text) {
    for (QAbstractButton* b : screen->findChildren<QAbstractButton*>())
        if (b->text() == text || (b->text().isEmpty() && b->accessibleName() == text))
            return b;
    return nullptr;
}

// Matches the accessible name, not the entry currently shown.
QComboBox* dropDown(QWidget* screen, const QString& name) {
    for (QComboBox* box : screen->findChildren<QComboBox*>())
        if (box->accessibleName() == name)
            return box;
    return nullptr;
}

// A store loaded from a fresh folder: defaults only, settings file at file().
class SettingsScreenTest : public ::testing::Test {
protected:
    void SetUp() override { load(); }

    // The three paths are the executable's folder, the base of the settings folder and a support
    // folder, all inside the temporary folder so that no real settings are touched. Screens are
    // built after this call, as they take their values from the store when they open.
    void load() { SettingsStore::instance().load({_dir.path() + "/exe", _dir.path(), _dir.path() + "/support"}); }
    QString file() const { return _dir.path() + "/tessaly/tessaly.toml"; }

    // Returns the message of the save: empty when it succeeded, the error when it failed, or "no
    // answer" when no signal came within 5 seconds. Comparing with an empty string therefore also
    // catches a save that did not finish.
    QString save(SettingsScreen& screen) {
        // Must exist before the click, because a signal sent during the click would otherwise be
        // missed.
        QSignalSpy finished(&screen, &SettingsScreen::saveFinished);
        button(&screen, "Save")->click();
        // A write that has already ended when the click returns may have answered within it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 5000));
        return finished.isEmpty() ? QString("no answer") : finished.first().first().toString();
    }

    // Deleted with the fixture, along with everything in it, so each test starts without a
    // settings file.
    QTemporaryDir _dir;
};

} // namespace

TEST_F(SettingsScreenTest, OpensWithTheDefaultsOfAStartWithoutAFile) {
    SettingsScreen screen;
    QStringList tabs;
    for (int i = 0; i < screen.tabs()->count(); ++i)
        tabs.append(screen.tabs()->tabText(i));
    EXPECT_EQ(tabs, QStringList({"Output", "Compression", "Extract", "Hash", "Advanced"}));
    EXPECT_EQ(screen.tabs()->currentIndex(), 0);

    const std::pair<const char*, const char*> texts[] = {
        {"Extract Output Directory", ""},
        {"Compress Output Directory", ""},
        {"Log Output Directory", "desktop"},
        {"Hunk Size (bytes)", "0"},
        {"Unit Size (bytes)", "0"},
        {"Threads", "0"},
        {"Codec list", "zstd,lzma,zlib,huff"},
    };
    // The name is asserted first, so a renamed field ends the test with its name instead of a null
    // access.
    for (const auto& [name, text] : texts) {
        ASSERT_NE(field(&screen, name), nullptr) << name;
        EXPECT_EQ(field(&screen, name)->text(), text) << name;
    }
    const std::pair<const char*, bool> checks[] = {
        {"Max compression (--best)", true},
        {"chdman-compatible defaults (--chdman)", false},
        {"Auto (detect media/platform and choose codecs)", true},
        {"Custom codec list", false},
        {"Split BIN files", true},
        {"SHA-1", true},
        {"MD5", false},
        {"CRC32", false},
        {"SHA-256", false},
        {"XXH3", false},
        {"SVG", false},
        {"Log (plain text)", true},
        {"JSON", false},
        {"Read", true},
        {"Hash", true},
        {"Create / Extract", true},
    };
    for (const auto& [text, checked] : checks) {
        ASSERT_NE(button(&screen, text), nullptr) << text;
        EXPECT_EQ(button(&screen, text)->isChecked(), checked) << text;
    }
    EXPECT_EQ(dropDown(&screen, "Metadata style")->currentText(), "chdman (default)");
    EXPECT_EQ(dropDown(&screen, "Log Level")->currentText(), "Info");
    // isHidden() asks whether the widget itself was hidden. isVisible() would be false for
    // everything here, as the screen is never shown.
    EXPECT_TRUE(field(&screen, "Codec list")->parentWidget()->isHidden())
        << "the codec list shows only for a custom list";
}

TEST_F(SettingsScreenTest, AnUnchangedSaveWritesTheDefaultFileAndSaysSo) {
    SettingsScreen screen;
    EXPECT_EQ(save(screen), QString());
    // Compares the whole file with the stored sample, so a new setting, another default or another
    // key order needs that sample changed as well.
    EXPECT_EQ(readAll(file()), readAll(TESSALY_TEST_DATA "/golden/default_settings.toml"));
}

TEST_F(SettingsScreenTest, SavesEditsAndTheAlgorithmsInTheirFixedOrder) {
    QDir().mkpath(_dir.path() + "/tessaly");
    // The algorithms are stored out of order and with one that has no check box, and the codec
    // choice matches neither radio button.
    writeAll(file(), "[hash]\nalgorithms = [\"xxh3\", \"sha1\", \"whirlpool\"]\n[compress]\nlite_codec = \"odd\"\n");
    load();
    SettingsScreen screen;
    EXPECT_TRUE(button(&screen, "SHA-1")->isChecked());
    EXPECT_TRUE(button(&screen, "XXH3")->isChecked());
    EXPECT_FALSE(button(&screen, "MD5")->isChecked());
    EXPECT_FALSE(button(&screen, "Auto (detect media/platform and choose codecs)")->isChecked());
    EXPECT_FALSE(button(&screen, "Custom codec list")->isChecked()) << "an unknown stored choice selects nothing";

    // The field takes any text, and the save keeps it as typed.
    field(&screen, "Threads")->setText("four");
    button(&screen, "Custom codec list")->click();
    EXPECT_FALSE(field(&screen, "Codec list")->parentWidget()->isHidden());
    button(&screen, "Auto (detect media/platform and choose codecs)")->click();
    EXPECT_TRUE(field(&screen, "Codec list")->parentWidget()->isHidden());
    EXPECT_EQ(save(screen), QString());

    const SettingsStore& store = SettingsStore::instance();
    // The list is rebuilt from the check boxes: "sha1" now comes before "xxh3", and "whirlpool" is
    // gone because no box stands for it.
    EXPECT_EQ(store.getList(QStringLiteral("hash.algorithms"), {}), QStringList({"sha1", "xxh3"}));
    EXPECT_EQ(store.get("compress.threads", ""), "four");
    // The click on Auto replaced the unknown "odd"; the last choice made before saving is the one
    // that counts.
    EXPECT_EQ(store.get("compress.lite_codec", ""), "auto");
    EXPECT_EQ(store.get("compress.lite_codec_list", ""), "zstd,lzma,zlib,huff") << "the hidden list is saved too";
    EXPECT_TRUE(readAll(file()).startsWith("# Tessaly GUI Settings\n# Auto-generated \xE2\x80\x94 edit with care\n\n"
                                           "[hash]\nalgorithms = [\"sha1\", \"xxh3\"]\n"));
}

TEST_F(SettingsScreenTest, UncheckingEveryAlgorithmSavesAnEmptyList) {
    SettingsScreen screen;
    // SHA-1 is the one algorithm checked by default, so this click leaves none.
    button(&screen, "SHA-1")->click();
    EXPECT_EQ(save(screen), QString());
    EXPECT_TRUE(readAll(file()).contains("\nalgorithms = []\n"));
    // The fallback differs from the expected result on purpose: an empty list that was stored must
    // not be taken for a missing key, which would bring SHA-1 back.
    EXPECT_EQ(SettingsStore::instance().getList(QStringLiteral("hash.algorithms"), {"sha1"}), QStringList());
}

TEST_F(SettingsScreenTest, LeavingWithoutSaveChangesNothing) {
    {
        // The inner block destroys the screen without a save, as leaving it would.
        SettingsScreen screen;
        field(&screen, "Threads")->setText("8");
        button(&screen, "MD5")->click();
    }
    EXPECT_EQ(SettingsStore::instance().get("compress.threads", ""), "0");
    EXPECT_EQ(SettingsStore::instance().getList(QStringLiteral("hash.algorithms"), {}), QStringList{"sha1"});
    // Neither loading the store nor opening a screen may create the file.
    EXPECT_FALSE(QFile::exists(file()));
    SettingsScreen again;
    EXPECT_EQ(field(&again, "Threads")->text(), "0");
}

// Save then Esc: the screen is gone before its save ends, and nothing of the save may reach it.
TEST_F(SettingsScreenTest, AScreenClosedDuringItsSaveIsLeftAlone) {
    // On the heap, so that it can be destroyed right after the click, while its save may still be
    // under way.
    auto* screen = new SettingsScreen;
    field(screen, "Threads")->setText("6");
    button(screen, "Save")->click();
    delete screen;
    // The write has to finish without its screen, so the file is polled until the new value
    // appears.
    ASSERT_TRUE(QTest::qWaitFor([&] { return readAll(file()).contains("threads = \"6\""); }, 5000));
    // Keeps the event loop running a little longer, so that a late answer meant for the deleted
    // screen would arrive within this test.
    QTest::qWait(100);
    EXPECT_EQ(SettingsStore::instance().get("compress.threads", ""), "6");
}

TEST_F(SettingsScreenTest, AFailedWriteIsReportedNotCalledSaved) {
    // A plain file takes the folder's name, so the folder cannot be created and the write has to
    // fail.
    writeAll(_dir.path() + "/tessaly", "a file where the settings folder should be");
    SettingsScreen screen;
    EXPECT_NE(save(screen), QString());
}

TEST_F(SettingsScreenTest, TheDiscDatabaseIsSavedAfterTheHashNamesAndReadBack) {
    SettingsScreen screen;
    QLineEdit* dat = field(&screen, "Disc database (DAT file or folder)");
    ASSERT_NE(dat, nullptr);
    EXPECT_EQ(dat->text(), QString());
    dat->setText("/dats/Sony - PlayStation.dat");
    EXPECT_EQ(save(screen), QString());
    // Matching several lines at once fixes the place of the key, right after log_json, as well as
    // its value.
    EXPECT_TRUE(readAll(file()).contains(
        "log_json = false\ndat_path = \"/dats/Sony - PlayStation.dat\"\nrename_to_dat = false\nrehash = false\n"))
        << readAll(file()).toStdString();
    load();
    SettingsScreen again;
    EXPECT_EQ(field(&again, "Disc database (DAT file or folder)")->text(), "/dats/Sony - PlayStation.dat");
}

TEST_F(SettingsScreenTest, TheAppModeEntryTellsWhereTheSettingsFileIs) {
    {
        SettingsScreen screen;
        // These labels are found by object name, because their text is what is being checked.
        EXPECT_EQ(screen.findChild<QLabel*>("appModeTitle")->text(), "Installed");
        EXPECT_EQ(screen.findChild<QLabel*>("appModeFile")->text(), "Config stored in: " + file());
    }
    writeAll(_dir.path() + "/exe/tessaly.toml", "[app]\nmode = \"install\"\n");
    // The mode is settled when the store loads, so the new file beside the executable has no
    // effect until then.
    load();
    SettingsScreen portable;
    EXPECT_EQ(portable.findChild<QLabel*>("appModeTitle")->text(), "Portable (default)")
        << "the file beside the executable is what counts, not the mode it names";
    EXPECT_EQ(portable.findChild<QLabel*>("appModeFile")->text(),
              "Config stored next to executable: " + _dir.path() + "/exe/tessaly.toml");
}

// The target, the read-back check and the extract flags open at their stored values and are saved as picked.
constexpr const char* kVerify = "Verify each new CHD against its source before keeping it";

TEST_F(SettingsScreenTest, TheTargetAndExtractFlagsRoundTrip) {
    QDir().mkpath(_dir.path() + "/tessaly");
    // Each value differs from its default, so a screen that ignored the file would fail the checks
    // below.
    writeAll(file(), "[compress]\ntarget = \"psp\"\n[extract]\nsbi = true\ncue_style = \"clonecd\"\n");
    load();
    SettingsScreen screen;
    QComboBox* target = dropDown(&screen, "Target");
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->itemText(0), "None: use the Comp/Lite choice");
    EXPECT_EQ(target->currentText(), "PSP \u2014 PPSSPP");
    EXPECT_EQ(dropDown(&screen, "Metadata style")->currentText(), "CloneCD");
    EXPECT_TRUE(button(&screen, "Also write a .sbi for protected PlayStation discs")->isChecked());
    EXPECT_FALSE(button(&screen, "Salvage the intact tracks of a damaged CHD")->isChecked());
    EXPECT_TRUE(button(&screen, kVerify)->isChecked()) << "a new CHD is checked unless the user says otherwise";

    // As a user's pick: the drop-down follows its activation.
    const int fpga = target->findText("FPGA \u2014 MiSTer");
    // Qt sends activated() only for a choice made by the user, not for setCurrentIndex(), so the
    // test sends it by hand.
    target->setCurrentIndex(fpga);
    emit target->activated(fpga);
    // Each click flips the opening state: salvage goes on, while the .sbi file and the
    // verification go off.
    button(&screen, "Salvage the intact tracks of a damaged CHD")->click();
    button(&screen, "Also write a .sbi for protected PlayStation discs")->click();
    button(&screen, kVerify)->click();
    EXPECT_EQ(save(screen), QString());
    load();
    const SettingsStore& store = SettingsStore::instance();
    // The fallbacks here are the opposite of the expected values, or no valid value at all, so a
    // key missing from the file cannot pass for a saved one. The cue style was not touched and
    // must survive the save.
    EXPECT_EQ(store.get("compress.target", "?"), "fpga");
    EXPECT_TRUE(store.getBool("extract.salvage", false));
    EXPECT_FALSE(store.getBool("extract.sbi", true));
    EXPECT_EQ(store.get("extract.cue_style", ""), "clonecd");
    EXPECT_FALSE(store.getBool("compress.verify", true));
}

// The parent folders (a list, on the Advanced tab) and the parent of new CHDs (on the Compression tab, empty at first)
// are saved as edited and open again as saved.
TEST_F(SettingsScreenTest, TheParentFoldersAndTheParentOfNewChdsRoundTrip) {
    {
        SettingsScreen screen;
        auto* folders = screen.findChild<FolderListField*>();
        ASSERT_NE(folders, nullptr);
        EXPECT_EQ(folders->folders(), QStringList());
        ASSERT_NE(field(&screen, "Parent CHD for new CHDs"), nullptr);
        EXPECT_EQ(field(&screen, "Parent CHD for new CHDs")->text(), QString());
        // As the folder chooser's answers: a folder listed already is not listed again.
        for (const char* folder : {"/games/parents", "/mnt/clones", "/games/parents", "/old"})
            folders->addFolder(folder);
        auto* list = screen.findChild<QListWidget*>();
        // findChild returns the first list it meets; the name confirms that it is the parent
        // folder list.
        ASSERT_EQ(list->accessibleName(), "Parent CHD folders");
        QAbstractButton* remove = button(&screen, "Remove");
        EXPECT_FALSE(remove->isEnabled()) << "nothing is selected yet";
        // Four folders were added with one repeated, so the list holds three and item 2 is "/old".
        list->item(2)->setSelected(true);
        EXPECT_TRUE(remove->isEnabled());
        remove->click();
        field(&screen, "Parent CHD for new CHDs")->setText("/games/base.chd");
        EXPECT_EQ(save(screen), QString());
    }
    // The order of adding is kept, without the repeat and without the removed folder.
    EXPECT_TRUE(readAll(file()).contains("parent_dirs = [\"/games/parents\", \"/mnt/clones\"]\n"))
        << readAll(file()).toStdString();
    load();
    EXPECT_EQ(SettingsStore::instance().get("compress.parent", ""), "/games/base.chd");
    SettingsScreen again;
    EXPECT_EQ(again.findChild<FolderListField*>()->folders(), QStringList({"/games/parents", "/mnt/clones"}));
    EXPECT_EQ(field(&again, "Parent CHD for new CHDs")->text(), "/games/base.chd");
}

// A chosen target says in one line what it sets, and the controls it sets for itself are off while it is chosen.
TEST_F(SettingsScreenTest, AChosenTargetSaysWhatItSetsAndDisablesTheControlsItOverrides) {
    SettingsScreen screen;
    QComboBox* target = dropDown(&screen, "Target");
    ASSERT_NE(target, nullptr);
    // Looks up one control of each kind that a target sets: a check box, a radio button and a
    // field.
    const auto setByTarget = [&screen] {
        return QList<QWidget*>{button(&screen, "Max compression (--best)"),
                               button(&screen, "Auto (detect media/platform and choose codecs)"),
                               field(&screen, "Hunk Size (bytes)")};
    };
    // Sets the index and sends the signal that a user's choice would send; setting the index alone
    // would not send it.
    const auto pick = [target](const QString& text) {
        const int index = target->findText(text);
        target->setCurrentIndex(index);
        emit target->activated(index);
    };
    // Searches every label for the exact text, so the test does not depend on which label carries
    // the note.
    const auto noted = [&screen](const QString& text) {
        for (QLabel* label : screen.findChildren<QLabel*>())
            if (label->text() == text)
                return true;
        return false;
    };
    // Also checks that each lookup found its control, which lets the later loops use the pointers
    // directly.
    for (QWidget* control : setByTarget())
        EXPECT_TRUE(control && control->isEnabled());

    pick("PS2 \u2014 PCSX2");
    EXPECT_TRUE(noted("Sets CD Zstandard and CD FLAC in 8-frame CD hunks, Zstandard in 2 KiB DVD hunks, and PS2 DVDs "
                      "as DVD CHDs"));
    for (QWidget* control : setByTarget())
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_TRUE(button(&screen, kVerify)->isEnabled()) << "what no target sets stays open";

    // Going back to no target must hand the controls back to the user, not leave them disabled.
    pick("None: use the Comp/Lite choice");
    for (QWidget* control : setByTarget())
        EXPECT_TRUE(control->isEnabled());
}
