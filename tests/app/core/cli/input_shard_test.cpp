/*
 * Checks how a list of inputs is split between machines that do not talk to each other.
 * InputShard::parse reads "K/N", key() reduces a path to the part that is the same on every
 * machine, and take() picks one share of a list. The tests go in that order, ending with a fixed
 * split that must stay as it is.
 */
#include "../../qt_printers.h"
#include "cli/input_shard.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// K runs from 1 to N, so 0/3 and 4/3 fail. Signs and blanks are refused, and 9999999999 does not
// fit in 32 bits.
TEST(InputShard, ParsesKOfN) {
    const std::pair<const char*, std::optional<InputShard>> cases[] = {
        {"1/1", InputShard{1, 1}}, {"2/3", InputShard{2, 3}}, {"3/3", InputShard{3, 3}}, {"0/3", std::nullopt},
        {"4/3", std::nullopt},     {"1/0", std::nullopt},     {"-1/3", std::nullopt},    {" 1/3", std::nullopt},
        {"1 / 3", std::nullopt},   {"1", std::nullopt},       {"a/b", std::nullopt},     {"1/9999999999", std::nullopt},
    };
    for (const auto& [text, shard] : cases)
        EXPECT_EQ(InputShard::parse(text), shard) << text;
}

// The whole "(Disc 2)" tag goes, with the blank before it. /nas/discsX merely begins like
// /nas/discs and is not below it, so just the file name remains.
TEST(InputShard, TheKeyIsThePathBelowTheDroppedFolderWithoutTheDiscNumber) {
    const struct {
        QString input;
        QStringList dropped;
        QString key;
    } cases[] = {
        {"/nas/discs/psx/Game.cue", {"/nas/discs"}, "psx/Game.cue"},
        {"/mnt/discs/psx/Game.cue", {"/mnt/discs/"}, "psx/Game.cue"},
        {"/nas/discs/Game (Disc 2).cue", {"/nas/discs"}, "Game.cue"},
        {"/nas/discs/Game (disc 1 of 2).cue", {"/nas/discs"}, "Game.cue"},
        {"/nas/discs/Game (Disc 1)(Rev 1).cue", {"/nas/discs"}, "Game(Rev 1).cue"},
        {"/elsewhere/Lone.iso", {"/nas/discs", "/elsewhere/Lone.iso"}, "Lone.iso"},
        {"/nas/discsX/a.cue", {"/nas/discs"}, "a.cue"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InputShard::key(c.input, c.dropped), c.key) << c.input.toStdString();
}

TEST(InputShard, SharesSplitTheInputsWithoutOverlapAndKeepDiscSetsTogether) {
    QStringList inputs;
    for (int i = 0; i < 200; ++i)
        inputs << QStringLiteral("/nas/discs/set%1/Title %1.cue").arg(i);
    inputs << "/nas/discs/Big (Disc 1).cue"
           << "/nas/discs/Big (Disc 2).cue"
           << "/nas/discs/Big (Disc 3).cue";
    const int count = 3;
    QSet<QString> seen;
    for (int index = 1; index <= count; ++index) {
        const QStringList share = InputShard{index, count}.take(inputs, {"/nas/discs"});
        // 203 inputs in 3 shares average about 67, so 30 is a loose floor.
        EXPECT_GT(share.size(), 30) << "a fair share";
        for (const QString& input : share)
            EXPECT_FALSE(seen.contains(input)) << input.toStdString();
        seen.unite(QSet<QString>(share.begin(), share.end()));
        // Both counts are 0 or both are 1: a disc set is never divided.
        EXPECT_EQ(share.count("/nas/discs/Big (Disc 1).cue"), share.count("/nas/discs/Big (Disc 3).cue"));
        // The same share on another machine, where the collection is mounted elsewhere.
        QStringList elsewhere = inputs;
        elsewhere.replaceInStrings("/nas/", "/mnt/");
        QStringList mapped = InputShard{index, count}.take(elsewhere, {"/mnt/discs"});
        mapped.replaceInStrings("/mnt/", "/nas/");
        EXPECT_EQ(mapped, share);
    }
    // With no overlap found above, equal totals mean each input landed in exactly one share.
    EXPECT_EQ(seen.size(), inputs.size());
    // Pinned: the share of a name must never change between versions, or machines on two versions would overlap.
    const QStringList names = {"/x/a.cue", "/x/b.cue", "/x/c.cue", "/x/d.cue", "/x/e.cue", "/x/f.cue"};
    // Shares follow names, not positions or equal sizes: here 2 of 6.
    EXPECT_EQ(InputShard({1, 2}).take(names, {"/x"}), QStringList({"/x/a.cue", "/x/c.cue"}));
}

} // namespace
