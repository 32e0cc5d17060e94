/*
 * Fills the caller's workspace list by list up to the limits declared by the list classes. The
 * model is set first, and commands are created before macros, because macro entries store command
 * Ids. Name refreshes are held back by the Loading flags and made once per list after it is
 * filled.
 */
#pragma once

#include "ombrel/OPActions.h"
#include "ombrel/OPBase.h"
#include "ombrel/OPField.h"
#include "ombrel/OPModel.h"
#include "ombrel/OPProject.h"
#include "ombrel/OPScreens.h"
#include "ombrel/OPTags.h"
#include "ombrel/OPTextLists.h"

#include <QString>

#include <initializer_list>

// A panel project at its largest: 50 tag groups of 256 tags, 255 screens of 32 fields, 64
// text lists of full length, 192 commands and 64 macros of full length, built as a load
// builds it (one name refresh a list, at the end). With `outOfOrder` each list is given
// its names in a scrambled order, so that its name list has to be sorted.
inline void BuildLargestProject(TOPBase *base, bool outOfOrder = false)
{
    // Multiplying by 37 gives each i below count a different number as long as count is no
    // multiple of 37, so scrambled names stay unique. With a count of 50, i = 0, 1, 2 give 11, 48,
    // 35.
    const auto nameOf = [outOfOrder](const char *format, int i, int count) {
        return QString::asprintf(format, outOfOrder ? (i * 37 + 11) % count : i);
    };
    base->Project()->SetProjectName("GRANDE");
    // The model must allow 32 fields per screen: model 17, for one, refuses a ninth, and the
    // unchecked cast below would then be used as a null pointer.
    base->Model()->SetCode(49);
    base->Model()->CopyResources();
    const std::initializer_list<TCustomDList *> lists = {base->Tags(), base->Screens(), base->TextLists(),
                                                         base->Commands(), base->Macros()};
    for (TCustomDList *list : lists)
        list->Loading = true;
    for (int g = 0; g < TOPTags::MaxGroups; ++g) {
        auto *group =
            dynamic_cast<TCustomDList *>(base->Tags()->NewNamedItem(nameOf("G%02d", g, TOPTags::MaxGroups)));
        group->Loading = true;
        for (int t = 0; t < TOPTagGroup::MaxTags; ++t) {
            auto *tag = dynamic_cast<TOPTag *>(group->NewNamedItem(nameOf("T%03d", t, TOPTagGroup::MaxTags)));
            tag->SetTagType(1);
            tag->SetVariable(t);
            tag->SetDescription("variavel de processo");
        }
        group->Loading = false;
        group->RefreshNames();
    }
    for (int s = 0; s < TOPScreens::MaxScreens; ++s) {
        auto *screen =
            dynamic_cast<TOPScreen *>(base->Screens()->NewNamedItem(nameOf("S%03d", s, TOPScreens::MaxScreens)));
        screen->SetText(QByteArray(80, char('a' + s % 26)));
        screen->Loading = true;
        for (int f = 0; f < 32; ++f) {
            auto *field = dynamic_cast<TOPField *>(screen->NewNamedItem(nameOf("F%02d", f, 32)));
            field->Set(TOPField::TypeOffset, f % 5);
            field->Set(TOPField::LineOffset, f % 4);
        }
        screen->Loading = false;
        screen->RefreshNames();
    }
    for (int l = 0; l < TOPTextLists::MaxLists; ++l) {
        auto *list =
            dynamic_cast<TOPTextList *>(base->TextLists()->NewNamedItem(nameOf("L%02d", l, TOPTextLists::MaxLists)));
        for (int k = 0; k < TOPTextList::MaxEntries; ++k) {
            // InsertEntry needs a variable it can write to. It inserts after the given position,
            // so k - 1 appends and -1 starts the empty list.
            int at = k - 1;
            list->InsertEntry(at);
            list->SetEntry(k, k, QString::asprintf("Texto %03d", k));
        }
    }
    for (int c = 0; c < TOPCommands::MaxCommands; ++c)
        dynamic_cast<TOPCommand *>(base->Commands()->NewNamedItem(nameOf("C%03d", c, TOPCommands::MaxCommands)))
            ->SetCode(18);
    for (int m = 0; m < TOPMacros::MaxMacros; ++m) {
        auto *macro = dynamic_cast<TOPMacro *>(base->Macros()->NewNamedItem(nameOf("M%02d", m, TOPMacros::MaxMacros)));
        for (int e = 0; e < TOPMacro::MaxEntries; ++e) {
            macro->InsertEntry(e - 1);
            // Every macro refers to the same leading commands, taken by list position and stored
            // by Id.
            macro->SetEntry(e, base->Commands()->ItemAt(e)->Id);
        }
    }
    for (TCustomDList *list : lists) {
        // The flag is cleared before the refresh, as for the nested lists above.
        list->Loading = false;
        list->RefreshNames();
    }
}
