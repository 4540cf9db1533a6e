// The operators of filter conditions and of filter groups, each with everything that depends on
// which operator it is: its English name (the key of its translated text), its word in filter
// files, the values it takes and the kind of test it makes. Plain C++, no Qt.
//
// Each table lists the operators in the order of their enum, which is checked at compile time, so
// looking an operator up is an index. Filter files map words to operators through the tables,
// never through an operator's numeric value: adding an operator anywhere in the enum leaves the
// meaning of existing files alone.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace kit {

enum class FilterOperator {
    Equal,
    NotEqual,
    Less,
    LessEqual,
    Greater,
    GreaterEqual,
    Between,
    NotBetween,
    In,
    NotIn,
    Like,
    NotLike,
    BeginsWith,
    NotBeginsWith,
    EndsWith,
    NotEndsWith,
    Contains,
    NotContains,
    Blank,
    NotBlank,
    Yesterday,
    Today,
    Tomorrow,
    LastWeek,
    LastMonth,
    LastYear,
    ThisWeek,
    ThisMonth,
    ThisYear,
    NextWeek,
    NextMonth,
    NextYear,  // keep last, or move kFilterOperatorCount's reference to the new last one
};
inline constexpr std::size_t kFilterOperatorCount =
    static_cast<std::size_t>(FilterOperator::NextYear) + 1;

enum class FilterOperatorKind {
    Compare,  // with one value: equal, less, ...
    Range,    // with two values, in either order
    List,     // with one or more values
    Pattern,  // with one LIKE pattern, or a text that stands for one (begins with, ...)
    Blank,    // with no value: empty or not
    Date,     // with no value: a day, week, month or year around today
};

struct FilterOperatorInfo {
    FilterOperator op;
    const char *name;  // English display name; the key of its translated text
    const char *word;  // in filter files; a word never changes meaning
    FilterOperatorKind kind;
    bool negated;  // the negation of a positive test: holds where the test cannot be made
};

inline constexpr std::array<FilterOperatorInfo, kFilterOperatorCount> kFilterOperators = {{
    {FilterOperator::Equal, "equals", "equal", FilterOperatorKind::Compare, false},
    {FilterOperator::NotEqual, "does not equal", "notequal", FilterOperatorKind::Compare, true},
    {FilterOperator::Less, "is less than", "less", FilterOperatorKind::Compare, false},
    {FilterOperator::LessEqual, "is less than or equal to", "lessequal",
     FilterOperatorKind::Compare, false},
    {FilterOperator::Greater, "is greater than", "greater", FilterOperatorKind::Compare, false},
    {FilterOperator::GreaterEqual, "is greater than or equal to", "greaterequal",
     FilterOperatorKind::Compare, false},
    {FilterOperator::Between, "between", "between", FilterOperatorKind::Range, false},
    {FilterOperator::NotBetween, "not between", "notbetween", FilterOperatorKind::Range, true},
    {FilterOperator::In, "in", "in", FilterOperatorKind::List, false},
    {FilterOperator::NotIn, "not in", "notin", FilterOperatorKind::List, true},
    {FilterOperator::Like, "like", "like", FilterOperatorKind::Pattern, false},
    {FilterOperator::NotLike, "not like", "notlike", FilterOperatorKind::Pattern, true},
    {FilterOperator::BeginsWith, "begins with", "beginswith", FilterOperatorKind::Pattern, false},
    {FilterOperator::NotBeginsWith, "does not begin with", "notbeginswith",
     FilterOperatorKind::Pattern, true},
    {FilterOperator::EndsWith, "ends with", "endswith", FilterOperatorKind::Pattern, false},
    {FilterOperator::NotEndsWith, "does not end with", "notendswith", FilterOperatorKind::Pattern,
     true},
    {FilterOperator::Contains, "contains", "contains", FilterOperatorKind::Pattern, false},
    {FilterOperator::NotContains, "does not contain", "notcontains", FilterOperatorKind::Pattern,
     true},
    {FilterOperator::Blank, "is blank", "blank", FilterOperatorKind::Blank, false},
    {FilterOperator::NotBlank, "is not blank", "notblank", FilterOperatorKind::Blank, true},
    {FilterOperator::Yesterday, "is yesterday", "yesterday", FilterOperatorKind::Date, false},
    {FilterOperator::Today, "is today", "today", FilterOperatorKind::Date, false},
    {FilterOperator::Tomorrow, "is tomorrow", "tomorrow", FilterOperatorKind::Date, false},
    {FilterOperator::LastWeek, "is last week", "lastweek", FilterOperatorKind::Date, false},
    {FilterOperator::LastMonth, "is last month", "lastmonth", FilterOperatorKind::Date, false},
    {FilterOperator::LastYear, "is last year", "lastyear", FilterOperatorKind::Date, false},
    {FilterOperator::ThisWeek, "is this week", "thisweek", FilterOperatorKind::Date, false},
    {FilterOperator::ThisMonth, "is this month", "thismonth", FilterOperatorKind::Date, false},
    {FilterOperator::ThisYear, "is this year", "thisyear", FilterOperatorKind::Date, false},
    {FilterOperator::NextWeek, "is next week", "nextweek", FilterOperatorKind::Date, false},
    {FilterOperator::NextMonth, "is next month", "nextmonth", FilterOperatorKind::Date, false},
    {FilterOperator::NextYear, "is next year", "nextyear", FilterOperatorKind::Date, false},
}};

enum class FilterGroupOperator { And, Or, NotAnd, NotOr };

struct FilterGroupOperatorInfo {
    FilterGroupOperator op;
    const char *name;  // "AND", "NOT OR", ...: the key of its translated text
    const char *word;  // in filter files; a word never changes meaning
    bool any;          // one child that holds is enough (OR), rather than all of them (AND)
    bool negated;      // the result is turned round
};

inline constexpr std::array<FilterGroupOperatorInfo, 4> kFilterGroupOperators = {{
    {FilterGroupOperator::And, "AND", "and", false, false},
    {FilterGroupOperator::Or, "OR", "or", true, false},
    {FilterGroupOperator::NotAnd, "NOT AND", "notand", false, true},
    {FilterGroupOperator::NotOr, "NOT OR", "notor", true, true},
}};

namespace detail {

// True when every entry of the table sits at the index of its own operator and the words are
// all different, so an index lookup finds the right entry and a word names one operator.
template <typename Table> constexpr bool followsItsEnum(const Table &table)
{
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (static_cast<std::size_t>(table[i].op) != i)
            return false;
        for (std::size_t j = 0; j < i; ++j)
            if (std::string_view(table[i].word) == table[j].word)
                return false;
    }
    return true;
}

}  // namespace detail

static_assert(detail::followsItsEnum(kFilterOperators),
              "kFilterOperators must list every FilterOperator in the enum's order, words unique");
static_assert(detail::followsItsEnum(kFilterGroupOperators),
              "kFilterGroupOperators must follow FilterGroupOperator, words unique");
static_assert(static_cast<std::size_t>(FilterGroupOperator::NotOr) + 1 ==
              kFilterGroupOperators.size());

constexpr const FilterOperatorInfo &filterOperatorInfo(FilterOperator op) noexcept
{
    return kFilterOperators[static_cast<std::size_t>(op)];
}

constexpr const FilterGroupOperatorInfo &filterGroupOperatorInfo(FilterGroupOperator op) noexcept
{
    return kFilterGroupOperators[static_cast<std::size_t>(op)];
}

// How many values an operator takes: 0, 1, 2 (a range) or -1 (a list of one or more).
constexpr int filterOperatorArity(FilterOperator op) noexcept
{
    switch (filterOperatorInfo(op).kind) {
    case FilterOperatorKind::Compare:
    case FilterOperatorKind::Pattern:
        return 1;
    case FilterOperatorKind::Range:
        return 2;
    case FilterOperatorKind::List:
        return -1;
    case FilterOperatorKind::Blank:
    case FilterOperatorKind::Date:
        return 0;
    }
    return 0;
}

constexpr bool isDateOperator(FilterOperator op) noexcept
{
    return filterOperatorInfo(op).kind == FilterOperatorKind::Date;
}

constexpr bool isPatternOperator(FilterOperator op) noexcept
{
    return filterOperatorInfo(op).kind == FilterOperatorKind::Pattern;
}

// The English display name ("equals", "is blank", ...), untranslated.
constexpr const char *filterOperatorName(FilterOperator op) noexcept
{
    return filterOperatorInfo(op).name;
}

constexpr const char *filterGroupOperatorName(FilterGroupOperator op) noexcept
{
    return filterGroupOperatorInfo(op).name;
}

// The operator a filter file's word names; none for a word no operator has.
constexpr std::optional<FilterOperator> filterOperatorOfWord(std::string_view word) noexcept
{
    for (const FilterOperatorInfo &info : kFilterOperators)
        if (word == info.word)
            return info.op;
    return std::nullopt;
}

constexpr std::optional<FilterGroupOperator>
filterGroupOperatorOfWord(std::string_view word) noexcept
{
    for (const FilterGroupOperatorInfo &info : kFilterGroupOperators)
        if (word == info.word)
            return info.op;
    return std::nullopt;
}

}  // namespace kit
