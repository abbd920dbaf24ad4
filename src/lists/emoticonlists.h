#pragma once

#include "lists/facelist.h"
#include "platform/exception.h"

#include <QString>

#include <vector>

namespace pksm {

// Which list the copy and add commands take their entry from: the checked
// radio button of the main window, or none.
enum class Category { None, FacesOnly, FacesWithText, Favourites };

// The three lists of the main window and the favourites commands. List files
// are bare names, opened against the current directory of the moment.
class EmoticonLists {
public:
    static inline const QString FacesOnlyFile = QStringLiteral("KAO1.DAT");
    static inline const QString FacesWithTextFile = QStringLiteral("KAO2.DAT");
    static inline const QString FavouritesFile = QStringLiteral("OKINIIRI.DAT");

    FaceList FacesOnly;
    FaceList FacesWithText;
    FaceList Favourites;

    // Fills the three lists from their files and hands back the errors to
    // show: the first catalogue that cannot be read, and a favourites file
    // that is missing and cannot be created. A favourites file that exists
    // but cannot be read is passed over in silence.
    std::vector<Exception> LoadAllLists();

    // Adds the selected entry of the category's catalogue to the favourites
    // unless it is empty or already there byte for byte, then saves them.
    void AddFavourite(Category category);
    // Removes the selected favourite, leaves none selected, saves them.
    void DeleteFavourite();
    // Rewrites the favourites file from the list in memory.
    void SaveFavourites();

    FaceList* listOf(Category category);

private:
    // A favourites file that existed but could not be read at start is never
    // overwritten with the incomplete list: its absolute path is kept here.
    QString m_unreadFavouritesPath;
};

}  // namespace pksm
