#include "JourneyTexts.h"

namespace {

const LanguageTexts kEnglish = {
    "English", 9, L"Ember Isle Patch 1.2 Setup", L"Next >",
    L"I accept the terms of the licence agreement", L"Welcome to the setup of Ember Isle Patch 1.2.",
    L"The installation of Ember Isle Patch 1.2 is not complete.\n\nDo you really want to quit the "
    L"setup?",
    L"Ember Isle Patch 1.2 has been installed successfully.",
    L"The file %s could not be found. Please check the installation disc.",
    L"A file could not be installed: its data is damaged or the disk is full. See Readme.txt for "
    L"help.",
    L"Play Ember Isle", L"Ember Isle (Safe Mode)", L"Read Me", L"Readme.txt", L"Ember Isle on the Web",
    L"Kestrel Forge Support", L"Ember Isle saved game"};

const LanguageTexts kGerman = {
    "German", 7, L"Ember Isle Patch 1.2 – Installation", L"Weiter >",
    L"Ich akzeptiere die Bedingungen des Lizenzvertrags",
    L"Willkommen bei der Installation von Ember Isle Patch 1.2.",
    L"Die Installation von Ember Isle Patch 1.2 ist noch nicht abgeschlossen.\n\nMöchten Sie die "
    L"Installation wirklich beenden?",
    L"Ember Isle Patch 1.2 wurde erfolgreich installiert.",
    L"Die Datei %s wurde nicht gefunden. Bitte prüfen Sie die Installations-CD.",
    L"Eine Datei konnte nicht installiert werden: Ihre Daten sind beschädigt oder das Laufwerk ist "
    L"voll. Hilfe finden Sie in Liesmich.txt.",
    L"Ember Isle spielen", L"Ember Isle (abgesicherter Modus)", L"Liesmich", L"Liesmich.txt",
    L"Ember Isle im Internet", L"Kundendienst von Kestrel Forge", L"Spielstand von Ember Isle"};

const LanguageTexts kJapanese = {
    "Japanese", 17, L"Ember Isle パッチ 1.2 セットアップ", L"次へ >", L"使用許諾契約の条項に同意します",
    L"Ember Isle パッチ 1.2 のセットアップへようこそ。",
    L"Ember Isle パッチ 1.2 のインストールはまだ完了していません。\n\nセットアップを終了しますか？",
    L"Ember Isle パッチ 1.2 のインストールが完了しました。",
    L"ファイル %s が見つかりません。インストール ディスクを確認してください。",
    L"ファイルをインストールできませんでした。データが破損しているか、ディスクがいっぱいです。詳しくは "
    L"Readme_ja.txt をご覧ください。",
    L"Ember Isle をプレイする", L"Ember Isle (セーフ モード)", L"はじめにお読みください",
    L"Readme_ja.txt", L"Ember Isle ウェブサイト", L"Kestrel Forge サポート", L"Ember Isle のセーブデータ"};

}  // namespace

const LanguageTexts& EnglishTexts() { return kEnglish; }
const LanguageTexts& GermanTexts() { return kGerman; }
const LanguageTexts& JapaneseTexts() { return kJapanese; }

const LanguageTexts& TextsForUserLanguage() {
    switch (PRIMARYLANGID(GetUserDefaultLangID())) {
    case LANG_GERMAN: return kGerman;
    case LANG_JAPANESE: return kJapanese;
    default: return kEnglish;
    }
}
