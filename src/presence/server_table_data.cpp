// The server and region names compiled into the program: the region names of every
// interface language and the servers whose names are known. The slots 1..5 of a faction
// carry the same name for the same server number, so a known server of one slot names the
// same number in the other four. Any other server has no name here.
#include "presence/server_table.h"

namespace korvane::presence {

// The two sections nest the opposite way round: "regions" goes from language to region code to
// name, "servers" from server id to language to name. Both keys are Required by the ServerTable
// spec, and parse_server_table turns a text that fails to parse into two empty maps, so one slip
// in the JSON here costs every name and not just the edited row. There is no "zh-Hans" entry
// because table_language sends both Chinese scripts to "zh-Hant". That language has an empty
// region object, so its region names come from "en", while its server names are given in each row.
std::string_view server_table_text() {
  // Adjacent literals join into one string with nothing between them, so the pieces must supply
  // all the JSON punctuation themselves. Each row after the first of its section starts with its
  // own comma ("de" and "1001" have none), which lets a row be added at the end without touching
  // the one before it. The raw strings with the json delimiter keep the quotes free of escapes. A
  // server row needs at least "en", since that is what a lookup falls back to when the asked
  // language is absent.
  static constexpr std::string_view kText =
      R"json({"regions":{)json"
      R"json("de":{"AS":"Asien","EU":"Europa","JP":"Japan","LA":"Südamerika","NAE":"Nordamerika – Ost","NAW":"Nordamerika - West"})json"
      R"json(,"en":{"AS":"Asia","EU":"Europe","JP":"Japan","LA":"South America","NAE":"North America - East","NAW":"North America - West"})json"
      R"json(,"es":{"AS":"Asia","EU":"Europa","JP":"Japón","LA":"Sudamérica","NAE":"Norteamérica-este","NAW":"Norteamérica-oeste"})json"
      R"json(,"fr":{"AS":"Asie","EU":"Europe","JP":"Japon","LA":"Amérique du Sud","NAE":"Amérique du Nord - Est","NAW":"Amérique du Nord - Ouest"})json"
      R"json(,"ja":{"AS":"アジア","EU":"ヨーロッパ","JP":"日本","LA":"南米","NAE":"北米 - 東部","NAW":"北米 - 西部"})json"
      R"json(,"ko":{"AS":"아시아","EU":"유럽","JP":"일본","LA":"남미","NAE":"북미-동부","NAW":"북미-서부"})json"
      R"json(,"pt":{"AS":"Ásia","EU":"Europa","JP":"Japão","LA":"América do Sul","NAE":"América do Norte - Leste","NAW":"América do Norte - Oeste"})json"
      R"json(,"ru":{"AS":"Азия","EU":"Европа","JP":"Япония","LA":"Южная Америка","NAE":"Северная Америка — Восток","NAW":"Северная Америка — Запад"})json"
      R"json(,"zh-Hant":{})json"
      R"json(},"servers":{)json"
      R"json("1001":{"de":"Siel","en":"Siel","es":"Siel","fr":"Siel","ja":"Siel","ko":"시엘","pt":"Siel","ru":"Siel","zh-Hant":"希埃爾"})json"
      R"json(,"1058":{"de":"Holyaul","en":"Holyaul","es":"Holyaul","fr":"Holyaul","ja":"Holyaul","ko":"홀리아울","pt":"Holyaul","ru":"Holyaul","zh-Hant":"霍利奧爾"})json"
      R"json(,"1101":{"de":"Siel","en":"Siel","es":"Siel","fr":"Siel","ja":"シエル","ko":"시엘","pt":"Siel","ru":"Сиэль","zh-Hant":"希埃爾"})json"
      R"json(,"1201":{"de":"Siel","en":"Siel","es":"Siel","fr":"Siel","ja":"シエル","ko":"시엘","pt":"Siel","ru":"Сиэль","zh-Hant":"希埃爾"})json"
      R"json(,"1301":{"de":"Siel","en":"Siel","es":"Siel","fr":"Siel","ja":"シエル","ko":"시엘","pt":"Siel","ru":"Сиэль","zh-Hant":"希埃爾"})json"
      R"json(,"1401":{"de":"Siel","en":"Siel","es":"Siel","fr":"Siel","ja":"シエル","ko":"시엘","pt":"Siel","ru":"Сиэль","zh-Hant":"希埃爾"})json"
      R"json(,"1501":{"de":"Siel","en":"Siel","es":"Siel","fr":"Siel","ja":"シエル","ko":"시엘","pt":"Siel","ru":"Сиэль","zh-Hant":"希埃爾"})json"
      R"json(,"2001":{"de":"Israphel","en":"Israphel","es":"Israphel","fr":"Israphel","ja":"Israphel","ko":"이스라펠","pt":"Israphel","ru":"Israphel","zh-Hant":"伊斯拉佩爾"})json"
      R"json(,"2101":{"de":"Israphel","en":"Israphel","es":"Israphel","fr":"Israphel","ja":"イズラフェル","ko":"이스라펠","pt":"Israphel","ru":"Израфель","zh-Hant":"伊斯拉佩爾"})json"
      R"json(,"2150":{"de":"Notun","en":"Notun","es":"Notun","fr":"Notun","ja":"ノトゥン","ko":"노툰","pt":"Notun","ru":"Нотун","zh-Hant":"諾頓"})json"
      R"json(,"2201":{"de":"Israphel","en":"Israphel","es":"Israphel","fr":"Israphel","ja":"イズラフェル","ko":"이스라펠","pt":"Israphel","ru":"Израфель","zh-Hant":"伊斯拉佩爾"})json"
      R"json(,"2250":{"de":"Notun","en":"Notun","es":"Notun","fr":"Notun","ja":"ノトゥン","ko":"노툰","pt":"Notun","ru":"Нотун","zh-Hant":"諾頓"})json"
      R"json(,"2301":{"de":"Israphel","en":"Israphel","es":"Israphel","fr":"Israphel","ja":"イズラフェル","ko":"이스라펠","pt":"Israphel","ru":"Израфель","zh-Hant":"伊斯拉佩爾"})json"
      R"json(,"2350":{"de":"Notun","en":"Notun","es":"Notun","fr":"Notun","ja":"ノトゥン","ko":"노툰","pt":"Notun","ru":"Нотун","zh-Hant":"諾頓"})json"
      R"json(,"2401":{"de":"Israphel","en":"Israphel","es":"Israphel","fr":"Israphel","ja":"イズラフェル","ko":"이스라펠","pt":"Israphel","ru":"Израфель","zh-Hant":"伊斯拉佩爾"})json"
      R"json(,"2450":{"de":"Notun","en":"Notun","es":"Notun","fr":"Notun","ja":"ノトゥン","ko":"노툰","pt":"Notun","ru":"Нотун","zh-Hant":"諾頓"})json"
      R"json(,"2501":{"de":"Israphel","en":"Israphel","es":"Israphel","fr":"Israphel","ja":"イズラフェル","ko":"이스라펠","pt":"Israphel","ru":"Израфель","zh-Hant":"伊斯拉佩爾"})json"
      R"json(,"2550":{"de":"Notun","en":"Notun","es":"Notun","fr":"Notun","ja":"ノトゥン","ko":"노툰","pt":"Notun","ru":"Нотун","zh-Hant":"諾頓"})json"
      R"json(}})json";
  // The view points into static storage, so it stays valid after the return and for the whole run;
  // a view of a local string would dangle.
  return kText;
}

}  // namespace korvane::presence
