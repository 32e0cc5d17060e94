#pragma once

#include <QString>

class QObject;

// Gives widgets and actions the texts of the ids in their integer property "tag":
// captions, texts, hints and list items by kind of control. Forms call
// TranslateComponentTree on themselves once built; the program chooses the rule that
// shared windows follow.
//
// Korvel's rule: every object whose tag is above 10000, recursively, by kind of class
// (derived classes included); 15425 at the first tag without a text.
// Ombrel's rule: tags above 0; the form's caption and hint, then the components it
// owns (its descendants, not those of windows it holds), each recognised by its exact
// class (a derived class is not translated); always 0.
enum class TranslationRule { Korvel, Ombrel };
void SetTranslationRule(TranslationRule rule);
TranslationRule CurrentTranslationRule();

// 0, or 15425 at the first object whose tag has no text; the walk stops there.
int TranslateComponentTree(QObject *component);
// 0 or 15425; this object only.
int TranslateComponent(QObject *component);

// Ombrel's rule whatever the program's: the form, then what it owns; always 0.
int TranslateForm(QObject *form);
// Ombrel's per-component rule; always 0.
int TranslateOwnedComponent(QObject *component);
// The stored language choice: always 0800h (none stored; the system language applies).
int ReadLanguageSetting(const QString &settingsPath, const QString &section);

// The translation tag of an object (0 when it has none).
int componentTag(const QObject *component);
void setComponentTag(QObject *component, int tag);
