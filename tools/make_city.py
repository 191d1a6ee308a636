#!/usr/bin/env python3
"""Writes the city scene (assets/scenes/city.json) and the templates it uses.

The city is two districts on slabs in the sea, joined by two bridges that are paid for. Each
district is a grid of streets (two-lane roads between pavements) round four blocks of buildings:
a hospital, a police station, one or two banks and plain buildings of mixed heights and colours.
Everything that varies (heights, colours, which slot holds what) comes from one seeded random
sequence, so every run writes the same file. Run from anywhere; the output is committed.
"""
import os
import random
import sys

sys.dont_write_bytecode = True  # importing the block generator leaves no cache in the tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_block_scene as blk  # noqa: E402
from make_block_scene import obj, mat, box, renderer, solid, write  # noqa: E402

SEED = 16

HALF = 50           # a district's slab runs ±HALF metres from its centre
ROADS = (-40, 0, 40)  # road centre lines, the same across x and z
ROAD_HALF = 4       # two lanes of 4 m
LANE = 2            # a lane's centre from the road's centre line
PAVEMENT = 3        # beside every road
BLOCK_CENTRES = (-20, 20)
SLOT = 6.5          # a building slot's centre from its block's centre, along x and z
GAP = 30            # open sea between the districts
BANK_DEPTH = 11     # as the block generator lays a bank out

PAVEMENT_COLOR = [0.62, 0.61, 0.58, 1]
ROAD_COLOR = [0.2, 0.2, 0.22, 1]
MARKING_COLOR = [0.95, 0.93, 0.8, 1]
CROSSING_COLOR = [0.92, 0.92, 0.92, 1]
WINDOW_COLOR = [0.25, 0.35, 0.5, 1]
LIT_WINDOW_COLOR = [0.95, 0.85, 0.5, 1]
FACADES = [[0.78, 0.45, 0.35, 1], [0.85, 0.78, 0.6, 1], [0.55, 0.62, 0.7, 1], [0.7, 0.75, 0.6, 1],
           [0.9, 0.88, 0.85, 1], [0.6, 0.45, 0.55, 1], [0.5, 0.55, 0.5, 1], [0.85, 0.62, 0.4, 1]]
NAMES = ["Flats", "Shop", "Offices", "Cafe", "Hotel", "Bakery", "Garage", "Tower", "Market", "Studio",
         "Library", "Pharmacy"]


class District:
    def __init__(self, id, name, centre_z, banks):
        self.id, self.name, self.z, self.banks = id, name, centre_z, banks

    def at(self, x, z, y=0):
        return [x, y, self.z + z]


# --- ground and streets ---------------------------------------------------------------------------

def strip(id, parent, centre, size, color, y, name):
    # Paint on the slab: a renderer only, so walkers and cars meet the slab's own box.
    return obj(id, name, parent=parent, pos=[centre[0], y, centre[1]], components=[
        renderer("Box", [size[0], 0.02, size[1]], [mat(color, name="paint")])])


def streets(d):
    # Roads as dark strips over the pale slab, dashed centre lines between the crossings and zebra
    # stripes where the pavements meet a road.
    p = f"{d.id}streets"
    s = [obj(p, "Streets", parent=d.id)]
    reach = max(ROADS) + ROAD_HALF
    for i, c in enumerate(ROADS):
        s.append(strip(f"{p}x{i}", p, (c, d.z), (2 * ROAD_HALF, 2 * reach), ROAD_COLOR, 0.01, "Road"))
        s.append(strip(f"{p}z{i}", p, (0, d.z + c), (2 * reach, 2 * ROAD_HALF), ROAD_COLOR, 0.02, "Road"))
    for i, c in enumerate(ROADS):
        for a, b in zip(ROADS, ROADS[1:]):
            for k, t in enumerate(range(a + ROAD_HALF + 3, b - ROAD_HALF - 3, 4)):
                s.append(strip(f"{p}dx{i}{a}_{k}", p, (c, d.z + t + 1), (0.2, 2), MARKING_COLOR, 0.03, "Marking"))
                s.append(strip(f"{p}dz{i}{a}_{k}", p, (t + 1, d.z + c), (2, 0.2), MARKING_COLOR, 0.03, "Marking"))
    for i, c in enumerate(ROADS):
        for j, e in enumerate(ROADS):
            for n, side in enumerate((-1, 1)):
                at = e + side * (ROAD_HALF + 1)
                if abs(at) > reach - 1:
                    continue
                for k in range(5):
                    across = c - 3 + 1.5 * k
                    s.append(strip(f"{p}cz{i}{j}{n}{k}", p, (across, d.z + at), (0.6, 1.6), CROSSING_COLOR, 0.035, "Crossing"))
                    s.append(strip(f"{p}cx{i}{j}{n}{k}", p, (at, d.z + across), (1.6, 0.6), CROSSING_COLOR, 0.035, "Crossing"))
    return s


def start_of(d):
    # On the pavement by the middle crossing, on the side where no bank's forecourt reaches.
    return d.at(-(ROAD_HALF + 1.5), ROAD_HALF + 4, 0.05)


def ground(d):
    size = [2 * HALF, 1, 2 * HALF]
    return [
        obj(d.id, d.name, parent="worlds", components=[
            {"type": "World", "hospitalBuilding": f"{d.id}hospital/HospitalBuilding",
             "policeStation": f"{d.id}station/PoliceStation", "StartPos": f"{d.id}start"}]),
        obj(f"{d.id}start", "StartPos", parent=d.id, pos=start_of(d)),
        obj(f"{d.id}ground", "Ground", parent=d.id, pos=d.at(0, 0, -0.5), components=[
            box(size), renderer("Box", size, [mat(PAVEMENT_COLOR, texture="asphalt", name="pavement")])]),
    ] + streets(d)


# --- buildings -----------------------------------------------------------------------------------

def windows(id, size, rng):
    # Bands of windows on every wall, a floor every 3 m, proud of the wall so they are not painted over.
    width, depth, height = size
    s = []
    floors = max(1, int(height // 3))
    for f in range(floors):
        y = 1.7 + 3 * f
        for side, pos, span in (("back", [0, y, depth / 2 + 0.18], [width * 0.8, 1.2, 0.05]),
                                ("left", [-width / 2 - 0.18, y, 0], [0.05, 1.2, depth * 0.75]),
                                ("right", [width / 2 + 0.18, y, 0], [0.05, 1.2, depth * 0.75])):
            color = LIT_WINDOW_COLOR if rng.random() < 0.2 else WINDOW_COLOR
            s.append(obj(f"{id}win{side}{f}", "Windows", parent=id, pos=pos, components=[
                renderer("Box", span, [mat(color, name="window")])]))
        if f > 0:  # the ground floor's street side is the way in
            color = LIT_WINDOW_COLOR if rng.random() < 0.2 else WINDOW_COLOR
            s.append(obj(f"{id}winfront{f}", "Windows", parent=id, pos=[0, y, -depth / 2 - 0.18], components=[
                renderer("Box", [width * 0.8, 1.2, 0.05], [mat(color, name="window")])]))
    return s


def plain(id, name, parent, pos, yaw, size, color, rng):
    # A plain building: walls on three sides, a front with a wide doorway, floors of windows.
    width, depth, height = size
    occupants = [([-width / 4, 0.15, depth / 5], 180 + rng.randint(-30, 30)),
                 ([width / 4, 0.15, -depth / 6], 180 + rng.randint(-30, 30))][:1 + rng.randint(0, 1)]
    s = blk.plain_building(id, name, parent, pos, size, color, occupants)
    s[0]["rotation"] = [0, yaw, 0]
    door = 3.0
    side = (width - door) / 2
    s += [solid(f"{id}frontL", id, [-(door + side) / 2, height / 2, -depth / 2], [side, height, 0.3], color),
          solid(f"{id}frontR", id, [(door + side) / 2, height / 2, -depth / 2], [side, height, 0.3], color),
          solid(f"{id}frontTop", id, [0, (2.8 + height) / 2, -depth / 2], [door, height - 2.8, 0.3], color,
                name="Lintel")]
    s += windows(id, size, rng)
    return s


def paint(id, parent, pos, size, color, texture=None):
    return obj(id, "Sign", parent=parent, pos=pos, components=[renderer("Box", size, [mat(color, texture=texture)])])


def landmark(kind, id):
    # What tells the public buildings apart from the street: the bank's gold fascia with a banknote
    # over it and white columns, the station's blue band with a lamp on the roof, the hospital's
    # cross made whole. The sizes are those of the buildings the block generator lays out. What
    # stands above the roof line stands on the roof (its top at 0.2 over the roof's own point at
    # h + 0.1), so it goes with the roof when the player walks in.
    roof = f"{id}roof"
    if kind == "bank":
        w, d, h = 12, 11, 4
        return [paint(f"{id}fascia", id, [0, h - 0.45, -d / 2 - 0.2], [w + 0.4, 0.9, 0.12], [0.85, 0.68, 0.2, 1]),
                paint(f"{id}note", roof, [0, 0.8, -d / 2], [2.6, 1.3, 0.12], [0.45, 0.8, 0.45, 1], texture="banknote"),
                paint(f"{id}columnL", id, [-w / 2 - 0.1, h / 2, -d / 2 - 0.35], [0.5, h, 0.5], [0.95, 0.93, 0.88, 1]),
                paint(f"{id}columnR", id, [w / 2 + 0.1, h / 2, -d / 2 - 0.35], [0.5, h, 0.5], [0.95, 0.93, 0.88, 1])]
    if kind == "station":
        w, d, h = 12, 8, 4
        return [paint(f"{id}band", id, [0, h - 0.45, -d / 2 - 0.2], [w + 0.4, 0.9, 0.12], [0.1, 0.2, 0.65, 1]),
                paint(f"{id}stripe", id, [0, h - 0.45, -d / 2 - 0.27], [w + 0.4, 0.25, 0.05], [0.95, 0.95, 0.95, 1]),
                paint(f"{id}lampblue", roof, [-0.4, 0.45, -d / 2 + 0.6], [0.7, 0.5, 0.7], [0.1, 0.3, 1, 1]),
                paint(f"{id}lampred", roof, [0.4, 0.45, -d / 2 + 0.6], [0.7, 0.5, 0.7], [0.95, 0.1, 0.1, 1])]
    w, d, h = 10, 8, 4
    return [paint(f"{id}crossup", roof, [0, 0.4, -d / 2], [0.6, 2, 0.2], [0.85, 0.15, 0.15, 1])]


def spinning_sign(id, roof):
    # A banknote sign on a mast over the bank's roof, turning so it catches the eye from any
    # street; it goes with the roof when the player walks in.
    return [obj(f"{id}mast", "SignMast", parent=roof, pos=[0, 0.1, 0], components=[
                renderer("Cylinder", [0.12, 1.6, 0.12], [mat([0.3, 0.3, 0.32, 1], name="post")], center=[0, 0.8, 0])]),
            obj(f"{id}spin", "BankSign", parent=f"{id}mast", pos=[0, 2.3, 0], components=[
                renderer("Box", [3, 1.2, 0.2], [mat([0.95, 0.78, 0.25, 1], texture="banknote", name="sign")]),
                {"type": "Rotate", "dir": [0, 1, 0], "Speed": 40}])]


def roof_fan(id, roof):
    # A ventilation fan on the lowest roof of a district, where the follow camera looks down on it: a
    # hub and two crossed blades turning on it.
    return [obj(f"{id}hub", "FanHub", parent=roof, pos=[0, 0.1, 0], components=[
                renderer("Cylinder", [0.5, 0.5, 0.5], [mat([0.45, 0.46, 0.5, 1], name="steel")], center=[0, 0.25, 0])]),
            obj(f"{id}blades", "RoofFan", parent=f"{id}hub", pos=[0, 0.55, 0], components=[
                renderer("Box", [3.6, 0.08, 0.45], [mat([0.75, 0.77, 0.8, 1], name="steel")]),
                {"type": "Rotate", "dir": [0, 1, 0], "Speed": 150}]),
            obj(f"{id}blade2", "RoofFanBlade", parent=f"{id}blades", components=[
                renderer("Box", [0.45, 0.08, 3.6], [mat([0.75, 0.77, 0.8, 1], name="steel")])])]


def slots():
    # Four slots a block; a slot's front faces the cross street at the block's inner or outer edge.
    out = []
    for bx in BLOCK_CENTRES:
        for bz in BLOCK_CENTRES:
            for ox in (-1, 1):
                for oz in (-1, 1):
                    yaw = 0 if oz < 0 else 180
                    out.append(((bx + ox * SLOT, bz + oz * SLOT), yaw))
    return out


def buildings(d, rng):
    places = slots()
    rng.shuffle(places)
    s = []
    kinds = ["hospital", "station"] + ["bank"] * d.banks
    for i, kind in enumerate(kinds):
        (x, z), yaw = places[i]
        if kind == "hospital":
            part = blk.hospital(f"{d.id}hospital", d.id, d.at(x, z), respawn_name=f"{d.name}RespawnPos")
        elif kind == "station":
            part = blk.police_station(f"{d.id}station", d.id, d.at(x, z), cell_name=f"{d.name}Cell",
                                      released_name=f"{d.name}ReleasedPos", yaw=yaw)
        else:
            # The paving before a bank runs over its pavement and across the street to the far kerb, so
            # that a player coming back from over the road touches the bank 5 m or more from its glass.
            part = blk.bank(f"{d.id}bank{i - 2}", d.id, d.at(x, z), yaw=yaw,
                            reach=BLOCK_CENTRES[1] - SLOT - BANK_DEPTH / 2 + ROAD_HALF)
            part += spinning_sign(f"{d.id}bank{i - 2}sign", f"{d.id}bank{i - 2}roof")
        part[0]["rotation"] = [0, yaw, 0]
        s += part + landmark(kind, part[0]["id"])
    lowest = None
    for i, ((x, z), yaw) in enumerate(places[len(kinds):]):
        height = rng.choice([3.5, 3.5, 6.5, 6.5, 9.5, 12.5, 15.5])
        size = (rng.choice([8, 9, 10]), rng.choice([7, 8, 9]), height)
        name = rng.choice(NAMES)
        s += plain(f"{d.id}house{i}", name, d.id, d.at(x, z), yaw, size, rng.choice(FACADES), rng)
        if lowest is None or height < lowest[1]:
            lowest = (f"{d.id}house{i}", height)
    s += roof_fan(f"{lowest[0]}fan", f"{lowest[0]}roof")
    return s


def street_furniture(d):
    # Cash machines on the pavements at two crossings, and the health refill on a third.
    # Both machines stand at the kerb facing the pavement, clear of the people walking along it.
    kerb = ROAD_HALF + 0.6
    s = blk.atm(f"{d.id}atm0", d.at(kerb, -20), [0, 90, 0], parent=d.id)
    s += blk.atm(f"{d.id}atm1", d.at(-kerb, 20), [0, -90, 0], parent=d.id)
    s += blk.health_point(f"{d.id}health", d.id, d.at(-(ROAD_HALF + 1.5), -20))
    return s


# --- paths ---------------------------------------------------------------------------------------

def rect(x0, z0, x1, z1, clockwise):
    corners = [(x0, z0), (x0, z1), (x1, z1), (x1, z0)]  # clockwise seen from above (+y), x right, z up
    return corners if clockwise else corners[:1] + corners[:0:-1]


def shifted(points, dz):
    return [(x, round(z + dz, 2)) for x, z in points]


def paths(d):
    s = []
    inner = ROAD_HALF + PAVEMENT * 2 / 3  # on the pavement, nearer the houses than the kerb
    outer = 40 - inner
    for i, bx in enumerate(BLOCK_CENTRES):
        for j, bz in enumerate(BLOCK_CENTRES):
            sx, sz = (1 if bx > 0 else -1), (1 if bz > 0 else -1)
            a, b = sorted((sx * inner, sx * outer))
            c, e = sorted((sz * inner, sz * outer))
            s += blk.path(f"{d.id}walk{i}{j}", "Npc", shifted(blk.loop(rect(a, c, b, e, (i + j) % 2 == 0), 4), d.z))
            # Cars go round the block on the lane beside it; two neighbouring blocks' loops share a
            # road and go opposite ways along it.
            a, b = sorted((sx * LANE, sx * (40 - LANE)))
            c, e = sorted((sz * LANE, sz * (40 - LANE)))
            s += blk.path(f"{d.id}drive{i}{j}", "vehicles", shifted(blk.loop(rect(a, c, b, e, True), 9), d.z))
    # The ring road's outer lane goes the other way round.
    r = 40 + LANE
    s += blk.path(f"{d.id}ring", "vehicles", shifted(blk.loop(rect(-r, -r, r, r, False), 9.5), d.z))
    return s


# --- the scene ---------------------------------------------------------------------------------

def bridges(a, b):
    # Two bridges from the first district's northern edge to the second's southern one, the only
    # children of one parent so that their keys are Bridge0 and Bridge1.
    start, end = a.z + HALF, b.z - HALF
    length = end - start + 0.2
    s = [obj("bridges", "Bridges", parent=a.id), obj("bridgeposts", "BridgePosts")]
    for i, x in enumerate((-20, 20)):
        s += blk.bridge(f"bridge{i}", "bridges", [x, -0.15, (start + end) / 2], length, [x, 0, start - 1.5],
                        f"CityBridgeZone{i}", price=200 + 100 * i)
        # Posts at both heads mark where a bridge goes while its deck is not there yet. They are
        # paint only: no shape, so they belong to no world and stop nobody.
        for end_name, z in (("south", start - 0.3), ("north", end + 0.3)):
            for side, dx in (("l", -2.3), ("r", 2.3)):
                s.append(obj(f"bridge{i}post{end_name}{side}", "BridgePost", parent="bridgeposts", pos=[x + dx, 0.6, z],
                             components=[renderer("Box", [0.35, 1.2, 0.35], [mat([0.9, 0.75, 0.15, 1], name="post")])]))
    return s


def city_scene():
    rng = random.Random(SEED)
    districts = [District("downtown", "Downtown", 0, banks=1),
                 District("harbour", "Harbour", 2 * HALF + GAP, banks=2)]
    start = start_of(districts[0])
    objects = blk.hub_and_managers(
        [f"{d.id}/World" for d in districts], [f"{d.id}hospital/HospitalBuilding" for d in districts],
        [f"{d.id}station/PoliceStation" for d in districts])
    objects += blk.sea(pos=(0, -0.3, districts[1].z / 2), size=600)
    objects += blk.player_and_camera(start)
    for d in districts:
        objects += ground(d)
        objects += buildings(d, rng)
        objects += street_furniture(d)
    objects += bridges(*districts)
    objects += blk.hud() + blk.wanted_stars() + blk.adverts() + blk.screen_shots()
    objects.append(blk.vicinity_sensor(start))
    for d in districts:
        objects += paths(d)
    objects.append(obj("layers", "LayerSettings", components=[{"type": "LayerSettings", "IgnoreRaycast": [2, 6]}]))
    objects.append(blk.guide(objects))
    return {"objects": objects}


def main(out_root=None):
    if out_root:
        blk.ROOT = out_root
    blk.write_templates()
    blk.write_population_templates()
    write("assets/scenes/city.json", city_scene())


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else None)
    print("wrote assets/scenes/city.json and its templates")
