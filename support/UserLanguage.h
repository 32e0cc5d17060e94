#pragma once

// The Windows user default language id this system stands for (from the locale):
// 0x0416 Portuguese, 0x0C0A Spanish, 0x0407 German, 0x0409 English and so on.
int UserDefaultLanguageId();

// Loads Qt's own translations (the texts of its dialogs and standard buttons) for the
// text language of the string table: 0 Portuguese (Brazil), 2 Spanish; English, Qt's own
// language, needs none. Replaces what an earlier call loaded; does nothing before the
// application object exists. True when a translation is in place for the language.
bool InstallQtTranslations(int textLanguage);
