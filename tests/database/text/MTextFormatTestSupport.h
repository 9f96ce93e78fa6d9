/*
 * Runs formatted text through parseMTextFragments in one constructor call and keeps the text, its
 * fragments and the final parser state together for tests to inspect. Most options go to the
 * iterator; plain goes to the parser, and height seeds the style stack. The views are taken
 * against source, so it must stay unchanged.
 */
#pragma once

#include "database/text/QeMTextFormat.h"

#include <string>
#include <vector>

// One parse with the source kept alive beside its fragments.
struct MTextParse
{
  std::u16string source;
  TextPropsList list;
  std::vector<TextProps> fragments;
  ParagraphPropsArray paragraphs;
  TextPropsStack stack;
  bool separator = false;

  struct Options
  {
    bool plain = false;
    bool keepCodes = false;
    bool fields = false;
    bool splitCjk = false;
    bool raw = false;
    bool frameSeparators = false;
    double height = 1.0;
  };

  MTextParse(std::u16string text, const Options& options) : source(std::move(text))
  {
    stack.emplace_back();
    stack.back().textHeight = options.height;
    QeMTextIterator it(source.c_str(), static_cast<int>(source.size()), options.raw, 30);
    it.keepCodes = options.keepCodes;
    it.fieldsEnabled = options.fields;
    it.splitCjk = options.splitCjk;
    it.frameSeparators = options.frameSeparators;
    separator = parseMTextFragments(it, list, stack, paragraphs, options.plain);
    fragments.assign(list.begin(), list.end());
  }
  // Delegates rather than using a default argument, because the member initializers of Options are
  // not usable there until MTextParse is complete.
  explicit MTextParse(std::u16string text) : MTextParse(std::move(text), Options()) {}

  std::u16string text(size_t i) const { return std::u16string(fragments.at(i).textView(source)); }
  std::u16string raw(size_t i) const { return std::u16string(fragments.at(i).rawView(source)); }
  // Texts of the fragments that carry text or are breaks ("|" for a break,
  // "\t" for a tab).
  std::vector<std::u16string> texts() const
  {
    std::vector<std::u16string> out;
    // One entry per fragment, so an index here matches fragments.
    for (const TextProps& f : fragments)
      out.push_back(f.lineBreak ? u"|" : f.tab ? u"\t" : std::u16string(f.textView(source)));
    return out;
  }
  // Needs at least one fragment: back() on an empty vector is undefined.
  const TextProps& last() const { return fragments.back(); }
};
