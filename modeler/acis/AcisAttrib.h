/*
 * Each record class states its fields once, in a template fields(W&) walked for reading and
 * writing alike, so the order of calls there is the order in the record. A derived fields() first
 * walks the nearest ancestor that has fields, which puts the entity data and the attribute chain
 * ahead of the kind's own values. The version of W decides which fields take part, and W::reading
 * picks the steps that size or settle data on input. Keywords grow the other way: typeName() puts
 * a class's own part before its parent's, as in "tag-sys-attrib".
 */
#pragma once
// Attribute records: the base with its owner chain, and every kind this
// system keeps (read, held, written back with the same fields).

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "modeler/acis/AcisDefFields.h"
#include "modeler/acis/AcisEntity.h"

namespace ACIS {

// Keyword part, "-", parent's keyword.
inline std::string joinKeyword(const char* own, const std::string& parent) {
  // An empty parent gives the part alone, without a trailing dash.
  return parent.empty() ? std::string(own) : std::string(own) + "-" + parent;
}

class Attrib : public ENTITY {
public:
  using ENTITY::ENTITY;
  std::string typeName(int) const override { return "attrib"; }
  template <class W> void fields(W& w) {
    // The entity's own fields lead the record, then the three links; moving a line here changes
    // the layout of every attribute kind.
    ENTITY::fields(w);
    w.pointer(m_next);
    w.pointer(m_previous);
    w.pointer(m_owner);
  }
  ACIS_FIELD_IO

  // Code 6 while still an unrestored index.
  Attrib* next() const { return m_next.as<Attrib>(); }
  Attrib* previous() const { return m_previous.as<Attrib>(); }
  // Comes back as a plain ENTITY, without the cast to Attrib that next() and previous() make, so
  // the caller has to find out its kind.
  ENTITY* owner() const { return m_owner.pointer(); }
  // Writable access for relinking. Setting one link changes nothing in the neighbouring record, so
  // next on one side and previous on the other have to be set together.
  AUXPointer& nextPointer() { return m_next; }
  AUXPointer& previousPointer() { return m_previous; }
  AUXPointer& ownerPointer() { return m_owner; }

private:
  AUXPointer m_next;
  AUXPointer m_previous;
  AUXPointer m_owner;
};

// Keyword-only bases: they add a part and no fields.
#define ACIS_ATTRIB_BASE(Name, Parent, Part)                                                       \
  class Name : public Parent {                                                                     \
  public:                                                                                          \
    using Parent::Parent;                                                                          \
    std::string typeName(int v) const override { return joinKeyword(Part, Parent::typeName(v)); } \
  };

// Parts nest through the parent's typeName(): Attrib_Blend answers "blend-sys-attrib". These
// classes inherit the field list of Attrib unchanged.
ACIS_ATTRIB_BASE(Attrib_Sys, Attrib, "sys")
ACIS_ATTRIB_BASE(Attrib_Blend, Attrib_Sys, "blend")
ACIS_ATTRIB_BASE(Attrib_Generic, Attrib, "gen")
ACIS_ATTRIB_BASE(AttribST, Attrib, "st")
ACIS_ATTRIB_BASE(AttribTSL, Attrib, "tsl")
ACIS_ATTRIB_BASE(BSI, Attrib, "bsi")
// Real files spell it so; the lookup lower-cases it.
ACIS_ATTRIB_BASE(Adesksolidhistory, Attrib, "acadSolidHistory")
ACIS_ATTRIB_BASE(Attrib_HH, Attrib, "attrib_HH")

class Eye : public Attrib {
public:
  using Attrib::Attrib;
  std::string typeName(int v) const override {
    // The part follows the version asked for, and derived kinds pick it up: Eye_fface is
    // "fface-lwd-attrib" at 106 and "fface-eye-attrib" at 107.
    return joinKeyword(v >= 107 ? "eye" : "lwd", Attrib::typeName(v));
  }
};

// --- system attributes ---------------------------------------------------------

class Attrib_Vblend : public Attrib_Blend {
public:
  using Attrib_Blend::Attrib_Blend;
  std::string typeName(int v) const override { return joinKeyword("vblend", Attrib_Blend::typeName(v)); }
  template <class W> void fields(W& w) {
    // Goes straight to Attrib because the sys and blend bases add no fields. A field given to one
    // of them later would be skipped by this call.
    Attrib::fields(w);
    w.real(m_double1);
    w.enumeration(m_continuity);
    // Below 400 the member is left alone: a read keeps its initial value and a write drops it.
    if (w.version() >= 400) w.enumeration(m_auto);
  }
  ACIS_FIELD_IO

private:
  double m_double1 = 0.0;
  Enum::Continuity m_continuity;
  Enum::Vblend_Auto m_auto;
};

class Attrib_Tag : public Attrib_Sys {
public:
  using Attrib_Sys::Attrib_Sys;
  std::string typeName(int v) const override { return joinKeyword("tag", Attrib_Sys::typeName(v)); }
  template <class W> void fields(W& w) {
    Attrib::fields(w);
    // Has to be walked before the branch below, which on a read depends on the value just taken
    // in. Just one of tag and origin is in the record; the other member is not written.
    w.logical(m_originLost);
    if (m_originLost.value()) w.integer(m_tag);
    else w.pointer(m_origin);
  }
  ACIS_FIELD_IO

private:
  // Starts true so that a record nobody has filled takes the integer branch and writes tag 0
  // instead of a pointer.
  AUXLogicalOriginLost m_originLost{true};
  int m_tag = 0;
  AUXPointer m_origin;
};

class Attrib_Vertedge : public Attrib_Sys {
public:
  using Attrib_Sys::Attrib_Sys;
  std::string typeName(int v) const override { return joinKeyword("vertedge", Attrib_Sys::typeName(v)); }
  template <class W> void fields(W& w) {
    Attrib::fields(w);
    // A compile-time test, so walkers that do not restore need no collect(). The return comes
    // before the count, leaving the whole list untouched.
    if constexpr (W::restoring) {
      // Entries are restored after a read only; a subset write leaves them.
      if (w.collect()) return;
    }
    w.integer(m_count);
    if constexpr (W::reading) {
      // A count of 0 or less holds no entries and is written back as read.
      const int n = m_count > 0 ? w.count(m_count, 2) : 0;
      // Both vectors get the same length here, which the loop below relies on when it indexes them
      // together.
      m_entries.assign(std::size_t(n), AUXPointer());
      // Records below 21200 carry no values, so each entry keeps this 2, and 2 is what goes out if
      // the record is later written at 21200 or above.
      m_values.assign(std::size_t(n), 2);
    }
    // Bounded by the entries held and not by m_count, which may be negative. Pointer and value
    // alternate: with two entries the record runs pointer, value, pointer, value.
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
      w.pointer(m_entries[i]);
      if (w.version() >= 21200) w.integer(m_values[i]);
    }
  }
  ACIS_FIELD_IO
  int count() const { return m_count; }

private:
  int m_count = 0;
  std::vector<AUXPointer> m_entries;
  std::vector<int> m_values;
};

// Face-face blends: the full form, then each kind's own sizes. Fields
// from later versions are left out when written for an earlier one.
class Attrib_FFblend : public Attrib_Blend {
public:
  using Attrib_Blend::Attrib_Blend;
  std::string typeName(int v) const override { return joinKeyword("ffblend", Attrib_Blend::typeName(v)); }
  template <class W> void fields(W& w) {
    Attrib::fields(w);
    w.enumeration(m_convexity);
    w.pointer(m_first);
    w.pointer(m_second);
    w.real(m_doubles[0]);
    w.real(m_doubles[1]);
    // The version tests sit in the middle of the record, so their place matters as much as their
    // limit. At 400 the record has four reals, two setbacks, the how value and the surface; at 500
    // two more reals come before the how value and two integers follow the surface.
    if (w.version() >= 107) {
      w.real(m_doubles[2]);
      w.real(m_doubles[3]);
      w.logical(m_setback[0]);
      w.logical(m_setback[1]);
    }
    if (w.version() >= 500) {
      w.real(m_doubles[4]);
      w.real(m_doubles[5]);
    }
    if (w.version() >= 108) w.enumeration(m_how);
    surfaceDef(w, m_file, m_surface);
    if (w.version() >= 500) {
      w.integer(m_integers[0]);
      w.integer(m_integers[1]);
    }
  }
  ACIS_FIELD_IO
  int convexity() const { return m_convexity.value(); }
  // Keeps its initial value for a record read below 108, which has no such field.
  int blendHow() const { return m_how.value(); }
  ENTITY* firstReference() const { return m_first.pointer(); }
  ENTITY* secondReference() const { return m_second.pointer(); }
  // Null until a surface is held. The attribute keeps ownership, so the pointer must not be
  // deleted or kept longer than the record.
  SurfaceDef* surface() const { return m_surface.get(); }

private:
  Enum::FFblend_Convexity m_convexity;
  AUXPointer m_first;
  AUXPointer m_second;
  std::array<double, 6> m_doubles{};
  // Both start true; a record read below 107 leaves them so, and they are written that way for a
  // later version.
  std::array<AUXLogicalSetbackDiference, 2> m_setback{AUXLogicalSetbackDiference(true),
                                                      AUXLogicalSetbackDiference(true)};
  Enum::BlendHow m_how;
  std::unique_ptr<SurfaceDef> m_surface;
  std::array<int, 2> m_integers{};
};

class Attrib_FFblend_ConstChamfer : public Attrib_FFblend {
public:
  using Attrib_FFblend::Attrib_FFblend;
  std::string typeName(int v) const override { return joinKeyword("const_chamfer", Attrib_FFblend::typeName(v)); }
  template <class W> void fields(W& w) {
    // The full face-face form comes first, surface and integers included; the two distances close
    // the record.
    Attrib_FFblend::fields(w);
    w.real(m_distances[0]);
    w.real(m_distances[1]);
  }
  ACIS_FIELD_IO
  const std::array<double, 2>& distances() const { return m_distances; }

private:
  std::array<double, 2> m_distances{};
};

// Adds a keyword part and no fields, so its records have the layout of the plain face-face blend.
class Attrib_FFblend_ConstBlend : public Attrib_FFblend {
public:
  using Attrib_FFblend::Attrib_FFblend;
  std::string typeName(int v) const override { return joinKeyword("const_blend", Attrib_FFblend::typeName(v)); }
};

// A constant-radius round, directly under the face-face blend or under its
// constant blend; read and written alike.
template <class Base> class Attrib_Round : public Base {
public:
  using Base::Base;
  // The base shows in the keyword: "const_round-ffblend-blend-sys-attrib" for one alias,
  // "const_round-const_blend-ffblend-blend-sys-attrib" for the other.
  std::string typeName(int v) const override { return joinKeyword("const_round", Base::typeName(v)); }
  template <class W> void fields(W& w) {
    // Named directly instead of through Base, which is equal as long as the constant blend has no
    // fields of its own. If it gains one, this call must become Base::fields.
    Attrib_FFblend::fields(w);
    w.real(m_radius);
  }
  ACIS_FIELD_IO
  double radius() const { return m_radius; }

private:
  double m_radius = 0.0;
};
using Attrib_FFblend_ConstRound = Attrib_Round<Attrib_FFblend>;
using Attrib_ConstBlend_ConstRound = Attrib_Round<Attrib_FFblend_ConstBlend>;

// --- generic named attributes ---------------------------------------------------------

class Attrib_Gen_Name : public Attrib_Generic {
public:
  using Attrib_Generic::Attrib_Generic;
  std::string typeName(int v) const override { return joinKeyword("name_attrib", Attrib_Generic::typeName(v)); }
  template <class W> void fields(W& w) {
    Attrib::fields(w);
    w.enumeration(m_split);
    w.enumeration(m_merge);
    w.enumeration(m_trans);
    // Sits between the transform action and the name, so a wrong version here would make the name
    // read from the wrong place.
    if (w.version() >= 600) w.enumeration(m_copy);
    w.string(m_name);
  }
  ACIS_FIELD_IO
  const std::string& name() const { return m_name; }

private:
  Enum::Split_Action m_split;
  Enum::Merge_Action m_merge;
  Enum::Trans_Action m_trans;
  Enum::Copy_Action m_copy;
  std::string m_name;
};

// These overloads choose the stream call from the value's type, which lets one template serve all
// the named values. The arguments are non-const references, so nothing converts: a type without
// its own overload fails to compile.
template <class W> void valueField(W& w, int& v) { w.integer(v); }
template <class W> void valueField(W& w, double& v) { w.real(v); }
template <class W> void valueField(W& w, std::string& v) { w.string(v); }
template <class W> void valueField(W& w, QeGePoint3d& v) { w.position(v); }
template <class W> void valueField(W& w, QeGeVector3d& v) { w.vector(v); }
template <class W> void valueField(W& w, AUXPointer& v) { w.pointer(v); }

// A named value: kind 0 integer, 1 entity, 2 pointer, 3 position, 4 real,
// 5 string, 6 vector.
template <class T, int Kind> class Attrib_Gen_Value : public Attrib_Gen_Name {
public:
  using Attrib_Gen_Name::Attrib_Gen_Name;
  std::string typeName(int v) const override {
    // Indexed by Kind, so the order must match the numbering above. Kind 4 gives
    // "real_attrib-name_attrib-gen-attrib".
    static constexpr const char* parts[] = {"integer_attrib",  "entity_attrib", "pointer_attrib",
                                            "position_attrib", "real_attrib",   "string_attrib",
                                            "vector_attrib"};
    return joinKeyword(parts[Kind], Attrib_Gen_Name::typeName(v));
  }
  template <class W> void fields(W& w) {
    Attrib_Gen_Name::fields(w);
    valueField(w, m_value);
  }
  ACIS_FIELD_IO
  const T& value() const { return m_value; }

private:
  // The braces zero the numeric types, so an unread integer or real is 0.
  T m_value{};
};

// Entity and pointer values are both held as AUXPointer; the Kind number alone keeps them apart as
// types and gives each its keyword.
class Attrib_Gen_Entity : public Attrib_Gen_Value<AUXPointer, 1> {
public:
  using Attrib_Gen_Value::Attrib_Gen_Value;
};
class Attrib_Gen_Pointer : public Attrib_Gen_Value<AUXPointer, 2> {
public:
  using Attrib_Gen_Value::Attrib_Gen_Value;
};

// --- healing attributes -------------------------------------------------------------------

// One flag from version 500; a record without it reads as "F".
class Attrib_HH_Flagged : public Attrib_HH {
public:
  // The kind is no field of the record: fields() neither reads nor writes it, so it has to be
  // right when the object is made.
  Attrib_HH_Flagged(File* file, int kind) : Attrib_HH(file), m_kind(kind) {}
  std::string typeName(int v) const override;
  template <class W> void fields(W& w) {
    Attrib::fields(w);
    if (w.version() < 500) return;
    if constexpr (W::reading) {
      // Remembered so that a failed read can be undone. Without the seek back, whatever stands
      // there in place of the flag would be partly consumed and lost to the next read.
      const std::size_t at = w.in().tell();
      try {
        w.logical(m_flag);
      } catch (const ABException&) {
        w.in().seek(at);
        m_flag.setValue(false);
      }
    } else {
      // Written from 500 on even if the record was read without it; such a record then gains a
      // false flag.
      w.logical(m_flag);
    }
  }
  ACIS_FIELD_IO
  int kind() const { return m_kind; }
  // Number of healing kinds (keyword rows).
  static int kindCount();

private:
  int m_kind;
  AUXLogicalTF m_flag;
};

// --- eye attributes -----------------------------------------------------------------------------

template <int Kind> class Eye_Kind : public Eye {
public:
  using Eye::Eye;
  std::string typeName(int v) const override {
    // Indexed by Kind in the order of the aliases below; a new part needs its alias at the same
    // position.
    static constexpr const char* parts[] = {"fmesh", "ptlist", "f_body", "fface", "copar", "epar"};
    return joinKeyword(parts[Kind], Eye::typeName(v));
  }
};
using Eye_attached_mesh = Eye_Kind<0>;
using Eye_pointlist_header = Eye_Kind<1>;
using Eye_f_body = Eye_Kind<2>;
using Eye_fface = Eye_Kind<3>;
using Eye_copar = Eye_Kind<4>;
using Eye_epar = Eye_Kind<5>;

class Ref_vt : public Eye {
public:
  using Eye::Eye;
  std::string typeName(int v) const override { return joinKeyword("ref_vt", Eye::typeName(v)); }
  template <class W> void fields(W& w) {
    Attrib::fields(w);
    w.pointer(m_first);
    w.pointer(m_second);
  }
  ACIS_FIELD_IO

private:
  AUXPointer m_first;
  AUXPointer m_second;
};

// --- ST, TSL and BSI attributes ------------------------------------------------------------------

class AttribST_named_attribute : public AttribST {
public:
  using AttribST::AttribST;
  std::string typeName(int v) const override { return joinKeyword("named_attribute", AttribST::typeName(v)); }
  template <class W> void fields(W& w) {
    Attrib::fields(w);
    w.string(m_name);
  }
  ACIS_FIELD_IO

private:
  std::string m_name;
};

// The id and display values: SAT text inside SAB.
template <int Kind> class AttribST_integer : public AttribST {
public:
  using AttribST::AttribST;
  std::string typeName(int v) const override {
    // Kind 0 gives "id_attribute-st-attrib"; other numbers take the display keyword.
    return joinKeyword(Kind == 0 ? "id_attribute" : "display_attribute", AttribST::typeName(v));
  }
  template <class W> void fields(W& w) {
    Attrib::fields(w);
    // Must stand between the chain and the value, since it is the value after it that is held as
    // text.
    w.textBlock();
    w.integer(m_value);
  }
  ACIS_FIELD_IO
  int value() const { return m_value; }

private:
  int m_value = 0;
};
using AttribST_attached_id = AttribST_integer<0>;
using AttribST_attached_display = AttribST_integer<1>;

class AttribST_ole_attribute : public AttribST {
public:
  using AttribST::AttribST;
  std::string typeName(int v) const override { return joinKeyword("ole_attribute", AttribST::typeName(v)); }
};

class AttribST_attached_rgb_color : public AttribST {
public:
  using AttribST::AttribST;
  // Makes a record from a colour alone; the chain links are left for the caller to set.
  AttribST_attached_rgb_color(File* file, std::uint32_t packed) : AttribST(file) { setColor(packed); }
  std::string typeName(int v) const override { return joinKeyword("rgb_color", AttribST::typeName(v)); }
  template <class W> void fields(W& w) {
    Attrib::fields(w);
    w.textBlock();
    w.vector(m_color);
  }
  ACIS_FIELD_IO
  const QeGeVector3d& color() const { return m_color; }
  void setColor(std::uint32_t packed) {
    // Red is in bits 16 to 23, green in 8 to 15, blue in 0 to 7, and higher bits are ignored.
    // 0xFF8000 becomes (1.0, 0.502, 0.0), as 0x80 is 128 and 128 / 255 is about 0.502.
    m_color.set(((packed >> 16) & 0xFF) / 255.0, ((packed >> 8) & 0xFF) / 255.0, (packed & 0xFF) / 255.0);
  }
  // Takes fractions on the scale setColor() produces, with 1.0 as full, and stores them unclamped.
  void setColorComponents(double r, double g, double b) { m_color.set(r, g, b); }

private:
  QeGeVector3d m_color;
};

class AttribTSL_attached_colour : public AttribTSL {
public:
  using AttribTSL::AttribTSL;
  std::string typeName(int v) const override { return joinKeyword("colour", AttribTSL::typeName(v)); }
  template <class W> void fields(W& w) {
    Attrib::fields(w);
    w.integer(m_colour);
  }
  ACIS_FIELD_IO

private:
  int m_colour = 0;
};

class BSI_attached_entityid : public BSI {
public:
  using BSI::BSI;
  std::string typeName(int v) const override { return joinKeyword("entityId", BSI::typeName(v)); }
  template <class W> void fields(W& w) {
    Attrib::fields(w);
    w.integer(m_id1);
    w.integer(m_id2);
  }
  ACIS_FIELD_IO

private:
  int m_id1 = 0;
  int m_id2 = 0;
};

// --- solid history --------------------------------------------------------------------------------

class Adesksolidhistory_persubent : public Adesksolidhistory {
public:
  using Adesksolidhistory::Adesksolidhistory;
  std::string typeName(int v) const override { return joinKeyword("persubent", Adesksolidhistory::typeName(v)); }
  template <class W> void fields(W& w) {
    Attrib::fields(w);
    if constexpr (W::reading) {
      readEntries(w.in());
    } else {
      // A stored count of 1 or more is written as it stands; otherwise the entries are counted.
      // With a stored count of 0 and two entries this writes 2 and then six integers. The local
      // copy keeps m_storedCount unchanged.
      int n = m_storedCount >= 1 ? m_storedCount : int(m_entries.size());
      w.integer(n);
      for (auto& e : m_entries)
        for (int& v : e) w.integer(v);
    }
  }
  ACIS_FIELD_IO
  int storedCount() const { return m_storedCount; }
  const std::vector<std::array<int, 3>>& entries() const { return m_entries; }

private:
  // Reading has its own routine, so a change to the entry layout must be made there and in the
  // writing branch of fields() together.
  void readEntries(AUXStreamIn& in);
  int m_storedCount = 0;
  std::vector<std::array<int, 3>> m_entries;
};

} // namespace ACIS
