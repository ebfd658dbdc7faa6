// Groups: transforms passed down the tree, members added and removed with the areas they
// leave behind, and composition from the topmost layer down.
#include "shared-module/displayio/Group.h"

#include "py/runtime.h"
#include "shared-module/displayio/TileGrid.h"
#include "shared-module/displayio/draw.h"

static void check_writable(const displayio_group_t *self) {
    if (self->readonly) ks_raise_RuntimeError(KS_ERROR_TEXT("Read-only"));
}

void displayio_group_construct(displayio_group_t *self, ks_obj_list_t *members, uint32_t scale, int16_t x, int16_t y) {
    self->members = members;
    self->x = x;
    self->y = y;
    self->scale = uint16_t(scale);
    self->item_removed = self->in_group = self->hidden = self->hidden_by_parent = self->readonly = false;
    self->dirty_area = {0, 0, 0, 0, nullptr};
    self->absolute_transform = {0, 0, int8_t(scale), int8_t(scale), uint8_t(scale), 0, 0, false, false, false};
}

static displayio_group_t *as_group(ks_obj_t o) {
    return ks_obj_is_exact_type(o, &displayio_group_type) ? KS_OBJ_TO_PTR<displayio_group_t>(o) : nullptr;
}
static displayio_tilegrid_t *as_grid(ks_obj_t o) {
    return ks_obj_is_exact_type(o, &displayio_tilegrid_type) ? KS_OBJ_TO_PTR<displayio_tilegrid_t>(o) : nullptr;
}

static void update_member(ks_obj_t layer, const displayio_buffer_transform_t *t) {
    if (const vectorio_draw_protocol_t *p = displayio_draw_protocol(layer)) {
        p->draw_protocol_impl->draw_update_transform(p->draw_get_protocol_self(layer), t);
    } else if (displayio_tilegrid_t *g = as_grid(layer)) {
        displayio_tilegrid_update_transform(g, t);
    } else if (displayio_group_t *g2 = as_group(layer)) {
        displayio_group_update_transform(g2, t);
    }
}

static void update_members(displayio_group_t *self) {
    for (size_t i = 0; i < self->members->len; i++) update_member(self->members->items[i], &self->absolute_transform);
}

void displayio_group_update_transform(displayio_group_t *self, const displayio_buffer_transform_t *parent) {
    self->in_group = parent != nullptr;
    displayio_buffer_transform_t *t = &self->absolute_transform;
    if (parent != nullptr) {
        if (parent->transpose_xy) {
            t->x = int16_t(parent->x + self->y * parent->dx);
            t->y = int16_t(parent->y + self->x * parent->dy);
        } else {
            t->x = int16_t(parent->x + self->x * parent->dx);
            t->y = int16_t(parent->y + self->y * parent->dy);
        }
        t->dx = int8_t(parent->dx * self->scale);
        t->dy = int8_t(parent->dy * self->scale);
        t->scale = uint8_t(parent->scale * self->scale);
        t->width = parent->width;
        t->height = parent->height;
        t->mirror_x = parent->mirror_x;
        t->mirror_y = parent->mirror_y;
        t->transpose_xy = parent->transpose_xy;
    }
    update_members(self);
}

// The accumulated scale above `self`: its transform's, without its own factor.
static uint32_t parent_scale(const displayio_group_t *self) {
    return self->in_group ? self->absolute_transform.scale / (self->scale ? self->scale : 1) : 1;
}

// The largest scale product of `layer`'s subtree (1 for anything but a group).
static uint32_t subtree_scale(ks_obj_t layer) {
    displayio_group_t *g = as_group(layer);
    if (g == nullptr) return 1;
    uint32_t most = 1;
    for (size_t i = 0; i < g->members->len; i++) {
        uint32_t s = subtree_scale(g->members->items[i]);
        if (s > most) most = s;
    }
    return g->scale * most;
}

[[noreturn]] static void raise_scale(void) {
    ks_raise_ValueError_varg(KS_ERROR_TEXT("%q must be %d-%d"), unsigned(KS_QSTR_scale), 1, int(DISPLAYIO_MAX_SCALE));
}

void common_hal_displayio_group_set_scale(displayio_group_t *self, uint32_t scale) {
    if (self->scale == scale) return;
    check_writable(self);
    uint32_t below = subtree_scale(KS_OBJ_FROM_PTR(self)) / self->scale;
    if (uint64_t(parent_scale(self)) * scale * below > DISPLAYIO_MAX_SCALE) raise_scale();
    displayio_buffer_transform_t *t = &self->absolute_transform;
    t->dx = int8_t(t->dx / int(self->scale) * int(scale));
    t->dy = int8_t(t->dy / int(self->scale) * int(scale));
    t->scale = uint8_t(t->scale / self->scale * scale);
    self->scale = uint16_t(scale);
    update_members(self);
}

void common_hal_displayio_group_set_x(displayio_group_t *self, int16_t x) {
    if (self->x == x) return;
    check_writable(self);
    displayio_buffer_transform_t *t = &self->absolute_transform;
    if (t->transpose_xy) t->y = int16_t(t->y + (x - self->x) * (t->dy / int(self->scale)));
    else t->x = int16_t(t->x + (x - self->x) * (t->dx / int(self->scale)));
    self->x = x;
    update_members(self);
}

void common_hal_displayio_group_set_y(displayio_group_t *self, int16_t y) {
    if (self->y == y) return;
    check_writable(self);
    displayio_buffer_transform_t *t = &self->absolute_transform;
    if (t->transpose_xy) t->x = int16_t(t->x + (y - self->y) * (t->dx / int(self->scale)));
    else t->y = int16_t(t->y + (y - self->y) * (t->dy / int(self->scale)));
    self->y = y;
    update_members(self);
}

static void tell_hidden(ks_obj_t layer, bool hidden) {
    if (const vectorio_draw_protocol_t *p = displayio_draw_protocol(layer)) {
        p->draw_protocol_impl->draw_set_dirty(p->draw_get_protocol_self(layer));
    } else if (displayio_tilegrid_t *g = as_grid(layer)) {
        displayio_tilegrid_set_hidden_by_parent(g, hidden);
    } else if (displayio_group_t *g2 = as_group(layer)) {
        displayio_group_set_hidden_by_parent(g2, hidden);
    }
}

void common_hal_displayio_group_set_hidden(displayio_group_t *self, bool hidden) {
    if (self->hidden == hidden) return;
    check_writable(self);
    self->hidden = hidden;
    if (self->hidden_by_parent) return;
    for (size_t i = 0; i < self->members->len; i++) tell_hidden(self->members->items[i], hidden);
}

void displayio_group_set_hidden_by_parent(displayio_group_t *self, bool hidden) {
    if (self->hidden_by_parent == hidden) return;
    self->hidden_by_parent = hidden;
    if (self->hidden) return;
    for (size_t i = 0; i < self->members->len; i++) tell_hidden(self->members->items[i], hidden);
}

// Whether `target` lies in `layer`'s subtree (adding it would close a cycle).
static bool subtree_contains(ks_obj_t layer, const displayio_group_t *target) {
    displayio_group_t *g = as_group(layer);
    if (g == nullptr) return false;
    if (g == target) return true;
    for (size_t i = 0; i < g->members->len; i++) {
        if (subtree_contains(g->members->items[i], target)) return true;
    }
    return false;
}

[[noreturn]] static void raise_in_group(void) { ks_raise_ValueError(KS_ERROR_TEXT("Layer already in a group")); }

static void add_layer(displayio_group_t *self, ks_obj_t layer) {
    if (const vectorio_draw_protocol_t *p = displayio_draw_protocol(layer)) {
        void *native = p->draw_get_protocol_self(layer);
        if (p->draw_protocol_impl->draw_set_in_group(native, true)) raise_in_group();
        p->draw_protocol_impl->draw_update_transform(native, &self->absolute_transform);
        return;
    }
    bool hidden = self->hidden || self->hidden_by_parent;
    if (displayio_tilegrid_t *g = as_grid(layer)) {
        if (g->in_group) raise_in_group();
        displayio_tilegrid_set_hidden_by_parent(g, hidden);
        displayio_tilegrid_update_transform(g, &self->absolute_transform);
        return;
    }
    if (displayio_group_t *g2 = as_group(layer)) {
        if (g2->in_group || subtree_contains(layer, self)) raise_in_group();
        if (uint64_t(self->absolute_transform.scale) * subtree_scale(layer) > DISPLAYIO_MAX_SCALE) raise_scale();
        displayio_group_set_hidden_by_parent(g2, hidden);
        displayio_group_update_transform(g2, &self->absolute_transform);
        return;
    }
    ks_raise_ValueError(KS_ERROR_TEXT("Layer must be a Group or TileGrid subclass"));
}

static void remove_layer(displayio_group_t *self, ks_obj_t layer) {
    displayio_area_t area;
    bool drew = false;
    if (const vectorio_draw_protocol_t *p = displayio_draw_protocol(layer)) {
        void *native = p->draw_get_protocol_self(layer);
        drew = p->draw_protocol_impl->draw_get_dirty_area(native, &area);
        p->draw_protocol_impl->draw_set_in_group(native, false);
        p->draw_protocol_impl->draw_update_transform(native, nullptr);
    } else if (displayio_tilegrid_t *g = as_grid(layer)) {
        drew = displayio_tilegrid_get_previous_area(g, &area);
        displayio_tilegrid_update_transform(g, nullptr);
    } else if (displayio_group_t *g2 = as_group(layer)) {
        drew = displayio_group_get_previous_area(g2, &area);
        displayio_group_update_transform(g2, nullptr);
    }
    if (drew) {
        displayio_area_union(&self->dirty_area, &area, &self->dirty_area);
        self->item_removed = true;
    }
}

void common_hal_displayio_group_insert(displayio_group_t *self, size_t index, ks_obj_t layer) {
    check_writable(self);
    add_layer(self, layer);
    ks_obj_list_insert(KS_OBJ_FROM_PTR(self->members), KS_OBJ_NEW_SMALL_INT(ks_int_t(index)), layer);
}

ks_obj_t common_hal_displayio_group_pop(displayio_group_t *self, size_t index) {
    check_writable(self);
    ks_obj_t layer = self->members->items[index];
    remove_layer(self, layer);
    return ks_obj_list_pop(KS_OBJ_FROM_PTR(self->members), index);
}

void common_hal_displayio_group_set(displayio_group_t *self, size_t index, ks_obj_t layer) {
    check_writable(self);
    add_layer(self, layer);
    remove_layer(self, self->members->items[index]);
    self->members->items[index] = layer;
}

displayio_area_t *displayio_group_get_refresh_areas(displayio_group_t *self, displayio_area_t *tail) {
    if (self->item_removed) {
        self->dirty_area.next = tail;
        tail = &self->dirty_area;
    }
    for (size_t i = self->members->len; i-- > 0;) {
        ks_obj_t layer = self->members->items[i];
        if (const vectorio_draw_protocol_t *p = displayio_draw_protocol(layer)) {
            tail = p->draw_protocol_impl->draw_get_refresh_areas(p->draw_get_protocol_self(layer), tail);
        } else if (displayio_tilegrid_t *g = as_grid(layer)) {
            if (!g->rendered_hidden) tail = displayio_tilegrid_get_refresh_areas(g, tail);
        } else if (displayio_group_t *g2 = as_group(layer)) {
            tail = displayio_group_get_refresh_areas(g2, tail);
        }
    }
    return tail;
}

bool displayio_group_fill_area(displayio_group_t *self, const _displayio_colorspace_t *cs,
                               const displayio_area_t *area, uint32_t *mask, uint32_t *buffer) {
    if (self->hidden || self->hidden_by_parent) return false;
    for (size_t i = self->members->len; i-- > 0;) {
        ks_obj_t layer = self->members->items[i];
        bool full = false;
        if (const vectorio_draw_protocol_t *p = displayio_draw_protocol(layer)) {
            full = p->draw_protocol_impl->draw_fill_area(p->draw_get_protocol_self(layer), cs, area, mask, buffer);
        } else if (displayio_tilegrid_t *g = as_grid(layer)) {
            full = displayio_tilegrid_fill_area(g, cs, area, mask, buffer);
        } else if (displayio_group_t *g2 = as_group(layer)) {
            full = displayio_group_fill_area(g2, cs, area, mask, buffer);
        }
        if (full) return true;
    }
    return false;
}

void displayio_group_finish_refresh(displayio_group_t *self) {
    self->item_removed = false;
    self->dirty_area = {0, 0, 0, 0, nullptr};
    for (size_t i = self->members->len; i-- > 0;) {
        ks_obj_t layer = self->members->items[i];
        if (const vectorio_draw_protocol_t *p = displayio_draw_protocol(layer)) {
            p->draw_protocol_impl->draw_finish_refresh(p->draw_get_protocol_self(layer));
        } else if (displayio_tilegrid_t *g = as_grid(layer)) {
            displayio_tilegrid_finish_refresh(g);
        } else if (displayio_group_t *g2 = as_group(layer)) {
            displayio_group_finish_refresh(g2);
        }
    }
}

bool displayio_group_get_previous_area(displayio_group_t *self, displayio_area_t *area) {
    bool first = true;
    for (size_t i = 0; i < self->members->len; i++) {
        ks_obj_t layer = self->members->items[i];
        displayio_area_t a;
        bool drew = false;
        if (const vectorio_draw_protocol_t *p = displayio_draw_protocol(layer)) {
            drew = p->draw_protocol_impl->draw_get_dirty_area(p->draw_get_protocol_self(layer), &a);
        } else if (displayio_tilegrid_t *g = as_grid(layer)) {
            drew = displayio_tilegrid_get_previous_area(g, &a);
        } else if (displayio_group_t *g2 = as_group(layer)) {
            drew = displayio_group_get_previous_area(g2, &a);
        }
        if (!drew) continue;
        if (first) displayio_area_copy(&a, area);
        else displayio_area_union(area, &a, area);
        first = false;
    }
    if (self->item_removed) {
        if (first) displayio_area_copy(&self->dirty_area, area);
        else displayio_area_union(area, &self->dirty_area, area);
        first = false;
    }
    return !first;
}
