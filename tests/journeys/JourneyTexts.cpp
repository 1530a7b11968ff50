/*
 * Holds three constant tables of expected window texts, English, German and Japanese, and hands
 * them out by reference. A test either names a table itself, as for a run started with a language
 * option, or lets TextsForUserLanguage choose by the Windows user's locale. The tests then compare
 * what the setup's windows show with these strings character for character, so a changed space,
 * dash or line break here fails a journey. Nothing is built or altered at run time; the tables are
 * filled at compile time and live as long as the program.
 */
#include "JourneyTexts.h"

namespace {

// Filled by position, so the order must follow the fields of LanguageTexts. Nearly all fields are
// plain string pointers, and two swapped texts would still compile. Adjacent literals join into
// one text: a comma lost between two entries merges them, moves the later ones up a field and
// leaves the last pointer null. This table is also the fallback for other user languages.
const LanguageTexts kEnglish = {
    "English",
    9,
    L"Ember Isle Patch 1.2 Setup",
    L"Next >",
    L"I accept the terms of the licence agreement",
    L"Welcome to the setup of Ember Isle Patch 1.2.",
    L"The installation of Ember Isle Patch 1.2 is not complete.\n\nDo you really want to quit the "
    L"setup?",
    L"Ember Isle Patch 1.2 has been installed successfully.",
    L"The file %s could not be found. Please check the installation disc.",
    L"A file could not be installed: its data is damaged or the disk is full. See Readme.txt for "
    L"help.",
    L"Play Ember Isle",
    L"Ember Isle (Safe Mode)",
    L"Read Me",
    L"Readme.txt",
    L"Ember Isle on the Web",
    L"Kestrel Forge Support",
    L"Ember Isle saved game",
    L"The setup of Ember Isle Patch 1.2 is already running.",
    L"Ember Isle is running. Please close the game and start the setup again.",
    L"Ember Isle Patch 1.2 needs Windows XP or later and may not work on this version of Windows. "
    L"See Readme.txt for details.\n\nDo you want to continue anyway?",
    L"Ember Isle is not installed on this computer. Please install the game first, then Ember Isle "
    L"Patch 1.2.",
    L"Ember Isle is already at version 1.2 or later. There is nothing to install.",
    L"Ember Isle Patch 1.2 does not fit the edition of Ember Isle that is installed on this "
    L"computer.",
    L"The file %s could not be written.",
    L"There is not enough space on the disc to install Ember Isle Patch 1.2. Please free some "
    L"space and run the setup again.",
    L"Setup has undone its changes: Ember Isle is as it was before.",
    L"The files of Ember Isle Patch 1.2 are in place, but its shortcuts could not be created. The shortcuts made so far were removed; Ember Isle can be started from its folder.",
    L"The files of Ember Isle Patch 1.2 are in place, but the installation could not be registered in Windows. What the registration had written was removed; please run the setup again.",
    L"An earlier run of the setup in %s did not finish. Setup has put Ember Isle back as it was "
    L"and now goes on."};

// The readme's name stands in three places, in its own field and inside the damaged-file and
// Windows-version messages, and these must change together. The umlauts and the dash in the
// caption match only if the compiler reads this source in the encoding it is saved in.
const LanguageTexts kGerman = {
    "German",
    7,
    L"Ember Isle Patch 1.2 – Installation",
    L"Weiter >",
    L"Ich akzeptiere die Bedingungen des Lizenzvertrags",
    L"Willkommen bei der Installation von Ember Isle Patch 1.2.",
    L"Die Installation von Ember Isle Patch 1.2 ist noch nicht abgeschlossen.\n\nMöchten Sie die "
    L"Installation wirklich beenden?",
    L"Ember Isle Patch 1.2 wurde erfolgreich installiert.",
    L"Die Datei %s wurde nicht gefunden. Bitte prüfen Sie die Installations-CD.",
    L"Eine Datei konnte nicht installiert werden: Ihre Daten sind beschädigt oder das Laufwerk ist "
    L"voll. Hilfe finden Sie in Liesmich.txt.",
    L"Ember Isle spielen",
    L"Ember Isle (abgesicherter Modus)",
    L"Liesmich",
    L"Liesmich.txt",
    L"Ember Isle im Internet",
    L"Kundendienst von Kestrel Forge",
    L"Spielstand von Ember Isle",
    L"Die Installation von Ember Isle Patch 1.2 läuft bereits.",
    L"Ember Isle läuft gerade. Bitte beenden Sie das Spiel und starten Sie die Installation "
    L"erneut.",
    L"Ember Isle Patch 1.2 benötigt Windows XP oder neuer und funktioniert unter dieser "
    L"Windows-Version möglicherweise nicht. Näheres finden Sie in Liesmich.txt.\n\nMöchten Sie "
    L"trotzdem fortfahren?",
    L"Ember Isle ist auf diesem Computer nicht installiert. Bitte installieren Sie zuerst das "
    L"Spiel "
    L"und danach Ember Isle Patch 1.2.",
    L"Ember Isle hat bereits die Version 1.2 oder eine neuere. Es gibt nichts zu installieren.",
    L"Ember Isle Patch 1.2 passt nicht zu der Ausgabe von Ember Isle, die auf diesem Computer "
    L"installiert ist.",
    L"Die Datei %s konnte nicht geschrieben werden.",
    L"Auf dem Datenträger ist nicht genügend Platz, um Ember Isle Patch 1.2 zu installieren. "
    L"Bitte schaffen Sie Platz und starten Sie die Installation erneut.",
    L"Die Installation hat ihre Änderungen rückgängig gemacht: Ember Isle ist wieder wie zuvor.",
    L"Die Dateien von Ember Isle Patch 1.2 sind installiert, aber die Verknüpfungen konnten nicht angelegt werden. Die bereits angelegten Verknüpfungen wurden entfernt; Ember Isle lässt sich aus seinem Ordner starten.",
    L"Die Dateien von Ember Isle Patch 1.2 sind installiert, aber die Installation konnte nicht in Windows eingetragen werden. Was bereits eingetragen war, wurde entfernt; bitte starten Sie die Installation erneut.",
    L"Eine frühere Installation in %s wurde nicht beendet. Die Installation hat Ember Isle "
    L"wiederhergestellt, wie es zuvor war, und fährt jetzt fort."};

// Placeholders may stand wherever the sentence needs them, as the kill journey searches for "%s"
// instead of counting on a position: in the last text it is at index 0 here, at 31 in English.
// That text must keep its "%s", since the replacement throws when none is found. The id 17 is the
// value a test gives as the installed product's language; the command line option uses a position
// instead, 2 for Japanese.
const LanguageTexts kJapanese = {
    "Japanese",
    17,
    L"Ember Isle パッチ 1.2 セットアップ",
    L"次へ >",
    L"使用許諾契約の条項に同意します",
    L"Ember Isle パッチ 1.2 のセットアップへようこそ。",
    L"Ember Isle パッチ 1.2 のインストールはまだ完了していません。\n\nセットアップを終了しますか？",
    L"Ember Isle パッチ 1.2 のインストールが完了しました。",
    L"ファイル %s が見つかりません。インストール ディスクを確認してください。",
    L"ファイルをインストールできませんでした。データが破損しているか、ディスクがいっぱいです。詳し"
    L"くは "
    L"Readme_ja.txt をご覧ください。",
    L"Ember Isle をプレイする",
    L"Ember Isle (セーフ モード)",
    L"はじめにお読みください",
    L"Readme_ja.txt",
    L"Ember Isle ウェブサイト",
    L"Kestrel Forge サポート",
    L"Ember Isle のセーブデータ",
    L"Ember Isle パッチ 1.2 のセットアップは既に実行中です。",
    L"Ember Isle が実行中です。ゲームを終了してから、もう一度セットアップを起動してください。",
    L"Ember Isle パッチ 1.2 には Windows XP 以降が必要です。このバージョンの Windows "
    L"では正しく動作しない可能性があります。詳しくは Readme_ja.txt "
    L"をご覧ください。\n\nこのまま続行しますか？",
    L"このコンピュータには Ember Isle "
    L"がインストールされていません。先にゲームをインストールしてから、Ember "
    L"Isle パッチ 1.2 をインストールしてください。",
    L"Ember Isle は既にバージョン 1.2 以降です。インストールするものはありません。",
    L"Ember Isle パッチ 1.2 は、このコンピュータにインストールされている Ember Isle "
    L"のエディションには対応していません。",
    L"ファイル %s に書き込めませんでした。",
    L"ディスクの空き容量が足りないため、Ember Isle パッチ 1.2 "
    L"をインストールできません。空き容量を増やしてから、もう一度セットアップを実行してください。",
    L"セットアップは変更を元に戻しました。Ember Isle はインストール前の状態です。",
    L"Ember Isle パッチ 1.2 のファイルはインストールされましたが、ショートカットを作成できませんでした。作成済みのショートカットは削除しました。Ember Isle はそのフォルダーから起動できます。",
    L"Ember Isle パッチ 1.2 のファイルはインストールされましたが、Windows への登録ができませんでした。登録済みの内容は削除しました。もう一度セットアップを実行してください。",
    L"%s での前回のセットアップは完了しませんでした。Ember Isle を元の状態に戻しました。セットアップを続行します。"};

}  // namespace

const LanguageTexts& EnglishTexts() {
    return kEnglish;
}
// Returns the table itself, not a copy, so a test may keep its address, as the option cases do.
const LanguageTexts& GermanTexts() {
    return kGerman;
}
const LanguageTexts& JapaneseTexts() {
    return kJapanese;
}

// Reads the locale of the user running the tests, so it fits a setup started as the same user with
// no installed language or valid option overriding that choice.
const LanguageTexts& TextsForUserLanguage() {
    // PRIMARYLANGID drops the country part: German for Germany (0x0407) and for Austria (0x0C07)
    // both give 7. Comparing the full id would send Austrian users to English.
    switch (PRIMARYLANGID(GetUserDefaultLangID())) {
        case LANG_GERMAN:
            return kGerman;
        case LANG_JAPANESE:
            return kJapanese;
        // French (0x040C) gives 0x0C, matches no case and gets English.
        default:
            return kEnglish;
    }
}
