#include "encoding/PagePrefix.h"

#include <gtest/gtest.h>

namespace mantelix {
namespace {

const std::string kBom = "\xEF\xBB\xBF";
const std::string kHtml401 = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\"\r\n"
                             "  \"http://www.w3.org/TR/html4/strict.dtd\">";

struct PrefixCase {
    const char* name;
    std::string start;
    bool bom;
    std::string doctype;
};

class FindsPrefix : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(FindsPrefix, AtTheStartOfTheSource) {
    const PrefixCase& c = GetParam();
    const PagePrefix prefix = FindPagePrefix(c.start);
    EXPECT_EQ(prefix.bom, c.bom);
    EXPECT_EQ(prefix.doctype, c.doctype);
    EXPECT_EQ(prefix.text(), (c.bom ? kBom : "") + c.doctype);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindsPrefix,
    ::testing::Values(
        PrefixCase{"nothing", "<html><p>x", false, ""}, PrefixCase{"empty", "", false, ""},
        PrefixCase{"html5", "<!DOCTYPE html>\n<html>", false, "<!DOCTYPE html>"},
        PrefixCase{"any_case", "<!doctype HTML><p>", false, "<!doctype HTML>"},
        PrefixCase{"public_id_over_lines", kHtml401 + "\r\n<HTML>", false, kHtml401},
        PrefixCase{"after_white_space", " \t\r\n\f<!DOCTYPE html>", false, "<!DOCTYPE html>"},
        PrefixCase{"after_bom_and_white_space", kBom + "\r\n <!DOCTYPE html><p>", true, "<!DOCTYPE html>"},
        PrefixCase{"bom_alone", kBom + "<html>", true, ""}, PrefixCase{"only_a_bom", kBom, true, ""},
        PrefixCase{"cut_bom", "\xEF\xBB<!DOCTYPE html>", false, ""},
        PrefixCase{"bom_after_white_space", " " + kBom + "<!DOCTYPE html>", false, ""},
        PrefixCase{"second_bom_is_not_white_space", kBom + kBom + "<!DOCTYPE html>", true, ""},
        PrefixCase{"comment_first", "<!-- x --><!DOCTYPE html>", false, ""},
        PrefixCase{"text_first", "x<!DOCTYPE html>", false, ""},
        PrefixCase{"other_declaration", "<!DOCTYP html>", false, ""}, PrefixCase{"no_end", "<!DOCTYPE html", false, ""},
        PrefixCase{"ends_at_the_first_gt", "<!DOCTYPE a \">\">", false, "<!DOCTYPE a \">"},
        PrefixCase{"last_byte_of_the_window", std::string(kPrefixWindow - 15, ' ') + "<!DOCTYPE html>", false,
                   "<!DOCTYPE html>"},
        PrefixCase{"past_the_window", std::string(kPrefixWindow - 14, ' ') + "<!DOCTYPE html>", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace mantelix
