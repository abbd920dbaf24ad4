#include "lists/emoticonlists.h"

#include "lists/listfile.h"
#include "lists/listprefetch.h"
#include "platform/sharedfile.h"

#include <QFileInfo>

namespace pksm {

FaceList* EmoticonLists::listOf(Category category) {
    switch (category) {
    case Category::FacesOnly: return &FacesOnly;
    case Category::FacesWithText: return &FacesWithText;
    case Category::Favourites: return &Favourites;
    case Category::None: break;
    }
    return nullptr;
}

std::vector<Exception> EmoticonLists::LoadAllLists() {
    std::vector<Exception> errors;
    try {
        // The catalogues may have been read ahead while the program started.
        ReadPrefetchedListFile(FacesOnly, FacesOnlyFile);
        ReadPrefetchedListFile(FacesWithText, FacesWithTextFile);
    } catch (const Exception& error) {
        errors.push_back(error);
    }

    m_unreadFavouritesPath.clear();
    try {
        ReadListFile(Favourites, FavouritesFile);
    } catch (const Exception&) {
        const QFileInfo file(FavouritesFile);
        if (file.exists() || file.isSymLink()) {
            m_unreadFavouritesPath = file.absoluteFilePath();
        } else {
            try {
                CreateEmptyFile(FavouritesFile);
            } catch (const Exception& error) {
                errors.push_back(error);
            }
        }
    }
    return errors;
}

void EmoticonLists::AddFavourite(Category category) {
    if (category != Category::FacesOnly && category != Category::FacesWithText) return;
    const FaceList& source = *listOf(category);
    const QByteArray text = CurrentEntry(source);
    if (text.isEmpty()) return;
    for (int i = 0; i < Favourites.count(); ++i) {
        if (Favourites.entryAt(i) == text) return;
    }
    Favourites.insert(text);
    SaveFavourites();
}

void EmoticonLists::DeleteFavourite() {
    if (CurrentEntry(Favourites).isEmpty()) return;
    Favourites.removeAt(Favourites.selection());
    Favourites.setSelection(-1);
    SaveFavourites();
}

void EmoticonLists::SaveFavourites() {
    if (!m_unreadFavouritesPath.isEmpty() &&
        QFileInfo(FavouritesFile).absoluteFilePath() == m_unreadFavouritesPath) {
        throw Exception(CannotCreateMessage(
            FavouritesFile,
            QStringLiteral("起動時に読み込めなかったため、元の内容を守って上書きしません")));
    }
    WriteListFile(Favourites, FavouritesFile);
}

}  // namespace pksm
