#pragma once

// The Windows user default language id this system stands for (from the locale):
// 0x0416 Portuguese, 0x0C0A Spanish, 0x0407 German, 0x0409 English and so on.
int UserDefaultLanguageId();
