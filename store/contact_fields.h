// The fields of a contact record: their names as the data file's header spells them and their
// widths, in the order of the file's columns. Everything that lists the fields (the table, the
// new-entry defaults, the editor, the grid, the report, the test fixtures) takes them from here.
#pragma once

#include <array>
#include <cstddef>

namespace ContactField {

inline constexpr const char *Ditta = "ditta";
inline constexpr const char *Reparto = "reparto";
inline constexpr const char *Nome = "nome";
inline constexpr const char *Cellulare1 = "cellulare1";
inline constexpr const char *Cellulare2 = "cellulare2";
inline constexpr const char *Telefono1 = "telefono1";
inline constexpr const char *Telefono2 = "telefono2";
inline constexpr const char *Fax1 = "fax1";
inline constexpr const char *Fax2 = "fax2";
inline constexpr const char *Localita = "localita";
inline constexpr const char *Provincia = "provincia";
inline constexpr const char *EMail = "e_mail";
inline constexpr const char *AmDaOre = "am_daore";
inline constexpr const char *AmAOre = "am_aore";
inline constexpr const char *PmDaOre = "pm_daore";
inline constexpr const char *PmAOre = "pm_aore";
// The key: the local date and time the entry was created, "yymmddhhnnss".
inline constexpr const char *Key = "NumScad";
// The table's record number; no column of the file.
inline constexpr const char *RecId = "RecId";

struct Def {
    const char *name;
    int width;  // the longest value the field keeps, in bytes
};

// In the order of the data file's columns; the key comes last.
inline constexpr std::array<Def, 17> All = {{
    {Ditta, 50},
    {Reparto, 50},
    {Nome, 50},
    {Cellulare1, 35},
    {Cellulare2, 35},
    {Telefono1, 35},
    {Telefono2, 35},
    {Fax1, 35},
    {Fax2, 35},
    {Localita, 50},
    {Provincia, 2},
    {EMail, 60},
    {AmDaOre, 5},
    {AmAOre, 5},
    {PmDaOre, 5},
    {PmAOre, 5},
    {Key, 20},
}};

inline constexpr std::size_t Count = All.size();

}  // namespace ContactField
