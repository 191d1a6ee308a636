#!/usr/bin/env python3
"""Writes the block scene (assets/scenes/block.json) and the templates it uses.

The block is a small test district: a ground slab over water, a few buildings, the player, the hub
with every manager, the HUD and the game-over layers, and the follow camera. Run from anywhere;
the files are committed, so the game never needs this script to run.
"""
import json
import math
import os

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), ".."))
RES = os.path.join(ROOT, "assets", "resources")


def write(path, data):
    full = os.path.join(ROOT, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w") as f:
        json.dump(data, f, indent=1)
        f.write("\n")


def obj(id, name=None, parent=None, pos=None, rot=None, scale=None, components=(), **extra):
    o = {"id": id}
    if name:
        o["name"] = name
    if parent:
        o["parent"] = parent
    if pos is not None:
        o["position"] = pos
    if rot is not None:
        o["rotation"] = rot
    if scale is not None:
        o["scale"] = scale
    if components:
        o["components"] = list(components)
    o.update(extra)
    return o


def mat(color, texture=None, transparent=False, name=None):
    m = {"color": color}
    if texture:
        m["texture"] = texture
    if transparent:
        m["transparent"] = True
    if name:
        m["name"] = name
    return m


def box(size, center=(0, 0, 0), trigger=False):
    c = {"type": "BoxShape", "size": list(size)}
    if any(center):
        c["center"] = list(center)
    if trigger:
        c["isTrigger"] = True
    return c


def renderer(mesh, size, materials, center=None):
    r = {"type": "Renderer", "mesh": mesh, "size": list(size), "materials": materials}
    if center:
        r["center"] = center
    return r


# --- templates ------------------------------------------------------------------------------------

def character_template():
    return {"objects": [
        obj("character", "Character", components=[
            {"type": "Character", "ModelHolder": "model", "ItemPos": "item", "LookHelper": "look",
             "TheHealthUi": "bar/HealthUi",
             "NpcMaleSkins": ["Male_01", "Male_02"], "NpcFemaleSkins": ["Female_01", "Female_02"]},
            {"type": "Health", "healthUi": "bar/HealthUi"},
            {"type": "CapsuleController", "radius": 0.35, "height": 1.8, "center": [0, 0.9, 0]},
            {"type": "ImpactSurface", "effect": "Blood"},
            {"type": "SeeThroughGroup"},
        ]),
        obj("model", "ModelHolder", parent="character"),
        obj("item", "ItemPos", parent="character", pos=[0.25, 1.2, 0.35]),
        obj("look", "LookHelper", parent="character", pos=[0, 1.2, 0]),
        # Hidden until a hit shows it for its second; shown from the start, every newcomer would
        # wear a full bar for its first frame.
        obj("bar", "HealthBar", parent="character", pos=[0, 2.2, 0], active=False, components=[
            {"type": "HealthUi", "healthText": "bartext/UiText", "FillImg": "barfill/UiImage"},
            {"type": "Canvas", "worldSpace": True}]),
        obj("barback", "Back", parent="bar", components=[
            {"type": "UiImage", "size": [60, 8], "color": [0, 0, 0, 0.6]}]),
        obj("barfill", "Fill", parent="bar", components=[
            {"type": "UiImage", "size": [60, 8], "color": [0.85, 0.15, 0.15, 1], "fillMethod": "Horizontal"}]),
        obj("bartext", "Text", parent="bar", pos=[0, 12, 0], components=[
            {"type": "UiText", "size": [60, 14], "fontSize": 12, "alignment": "Center", "text": "100/100"}]),
    ]}


def skin_template(name, shirt, skin=(0.93, 0.75, 0.6, 1), trousers=(0.2, 0.22, 0.3, 1)):
    return {"objects": [
        obj("skin", name, components=[
            {"type": "Animator", "defaultState": "Move"},
            {"type": "IKControl"},
            renderer("Character", [0.6, 1.8, 0.35], [mat(list(shirt), name=name + " shirt"),
                                                      mat(list(skin), name="skin"),
                                                      mat(list(trousers), name="trousers")],
                     center=[0, 0.9, 0]),
        ]),
    ]}


def gun_template():
    return {"objects": [
        obj("gun", "Gun", components=[
            {"type": "Item", "RH": "rh", "LH": "lh", "Muzzle": "muzzle", "BulletPref": "@Items/Bullet",
             "GunSound": "gun/AudioSource"},
            {"type": "AudioSource", "clip": "shot", "volume": 0.8},
            renderer("Box", [0.08, 0.14, 0.45], [mat([0.12, 0.12, 0.14, 1], name="gunmetal")], center=[0, 0, 0.1]),
        ]),
        obj("rh", "RH", parent="gun", pos=[0, -0.05, -0.05]),
        obj("lh", "LH", parent="gun", pos=[0, -0.03, 0.2]),
        obj("muzzle", "Muzzle", parent="gun", pos=[0, 0.02, 0.35], components=[
            {"type": "ParticleEffect", "playOnEnable": False, "burstCount": 8, "startSpeed": 2,
             "lifetime": 0.08, "duration": 0.1, "gravity": 0, "color": [1, 0.8, 0.3, 1], "spread": 25}]),
    ]}


def bullet_template():
    # Mass 1 kg: the shot's force of 2000 over one 0.02 s step gives 40 m/s.
    return {"objects": [
        obj("bullet", "Bullet", components=[
            {"type": "Bullet", "Damage": 20},
            {"type": "PhysicsBody", "mass": 1, "useGravity": False},
            {"type": "SphereShape", "radius": 0.05},
            renderer("Sphere", [0.08, 0.08, 0.08], [mat([1, 0.85, 0.3, 1], name="tracer")]),
        ]),
    ]}


def stacking_template():
    # The anchor sits on the player's back; columns of notes grow up and backwards from it.
    return {"objects": [
        obj("stacking", "Stacking", pos=[0, 0.9, -0.3], components=[{"type": "Stacking", "StackPos": "stackpos"}]),
        obj("stackpos", "StackPos", parent="stacking"),
    ]}


def cash_indicator_template():
    return {"objects": [
        obj("indicator", "CashIndicator", components=[
            {"type": "CashUi"},
            {"type": "UiImage", "size": [44, 24], "sprite": "banknote", "color": [0.45, 0.8, 0.45, 1]}]),
    ]}


def cash_note_template():
    # A note is a small flat box that falls and tumbles where it is dropped.
    return {"objects": [
        obj("note", "CashNote", components=[
            {"type": "CashObj"},
            {"type": "PhysicsBody", "mass": 0.2},
            box([0.4, 0.1, 0.25]),
            renderer("Box", [0.4, 0.1, 0.25], [mat([0.35, 0.7, 0.35, 1], texture="banknote", name="banknote")]),
        ]),
    ]}


def effect_template(name, color, count, speed, lifetime, gravity, spread=180):
    return {"objects": [
        obj("effect", name, components=[
            {"type": "Env_Particle"},
            {"type": "ParticleEffect", "burstCount": count, "startSpeed": speed, "lifetime": lifetime,
             "duration": lifetime, "gravity": gravity, "color": color, "spread": spread}]),
    ]}


def write_templates():
    write("assets/resources/Characters/Character.json", character_template())
    write("assets/resources/Characters/Skins/Male/Male_01.json", skin_template("Male_01", (0.2, 0.45, 0.8, 1)))
    write("assets/resources/Characters/Skins/Male/Male_02.json", skin_template("Male_02", (0.3, 0.6, 0.3, 1)))
    write("assets/resources/Characters/Skins/Female/Female_01.json", skin_template("Female_01", (0.8, 0.3, 0.5, 1)))
    write("assets/resources/Characters/Skins/Female/Female_02.json", skin_template("Female_02", (0.9, 0.7, 0.2, 1)))
    write("assets/resources/Characters/Skins/Special/Security.json",
          skin_template("Security", (0.1, 0.15, 0.4, 1), trousers=(0.08, 0.1, 0.25, 1)))
    # The player's own: a red jacket over white trousers, which no pedestrian, cop or prisoner wears.
    write("assets/resources/Characters/Skins/Special/Player.json",
          skin_template("Player", (0.9, 0.08, 0.06, 1), trousers=(0.96, 0.96, 0.94, 1)))
    write("assets/resources/Characters/Skins/Special/Prisoner.json",
          skin_template("Prisoner", (0.95, 0.5, 0.1, 1), trousers=(0.95, 0.5, 0.1, 1)))
    write("assets/resources/Items/Gun.json", gun_template())
    write("assets/resources/Items/Bullet.json", bullet_template())
    write("assets/resources/Items/Stacking.json", stacking_template())
    write("assets/resources/Cash/CashNote.json", cash_note_template())
    write("assets/resources/UI/CashIndicator.json", cash_indicator_template())
    effects = {
        "Dust": ([0.7, 0.65, 0.55, 1], 12, 1.5, 0.5, 0.3),
        "Metal": ([1, 0.9, 0.5, 1], 14, 4, 0.3, 1),
        "Glass": ([0.75, 0.9, 1, 0.8], 20, 3, 0.6, 1),
        "Blood": ([0.6, 0.02, 0.02, 1], 16, 2, 0.4, 1),
        "Explosion": ([1, 0.5, 0.1, 1], 60, 7, 0.8, 0.2),
        "WaterSplash": ([0.7, 0.85, 1, 0.9], 30, 4, 0.7, 1),
    }
    for name, (color, count, speed, lifetime, gravity) in effects.items():
        write(f"assets/resources/Effects/{name}.json", effect_template(name, color, count, speed, lifetime, gravity))


# --- the block scene ------------------------------------------------------------------------------

def building(id, pos, size, color, parent="world"):
    return obj(id, id.capitalize(), parent=parent, pos=pos, components=[
        {"type": "SeeThroughGroup"},
        box(size, center=(0, size[1] / 2, 0)),
        renderer("Box", size, [mat(color, texture="brick"), mat([0.35, 0.35, 0.38, 1], name="roof")],
                 center=[0, size[1] / 2, 0])])


def hud():
    s = [
        obj("hud", "HUD", components=[{"type": "Canvas", "sortOrder": 0}]),
        obj("ingame", "InGameUI", parent="hud"),
        obj("healthicon", "HealthIcon", parent="ingame", pos=[40, 680, 0], components=[
            {"type": "UiImage", "size": [32, 32], "sprite": "heart", "color": [0.9, 0.1, 0.15, 1]}]),
        obj("healthback", "HealthBack", parent="ingame", pos=[150, 680, 0], components=[
            {"type": "UiImage", "size": [160, 18], "color": [0, 0, 0, 0.5]}]),
        obj("healthfill", "HealthFill", parent="ingame", pos=[150, 680, 0], components=[
            {"type": "UiImage", "size": [160, 18], "color": [0.85, 0.15, 0.15, 1], "fillMethod": "Horizontal"}]),
        obj("healthtext", "HealthText", parent="ingame", pos=[150, 680, 0], components=[
            {"type": "UiText", "size": [160, 18], "fontSize": 16, "alignment": "Center", "text": "100/100"}]),
        obj("cashholder", "CashHolder", parent="ingame", pos=[1150, 680, 0]),
        obj("cashicon", "CashIcon", parent="cashholder", pos=[-70, 0, 0], components=[
            {"type": "UiImage", "size": [40, 24], "sprite": "banknote", "color": [0.45, 0.8, 0.45, 1]}]),
        obj("cashtext", "CashText", parent="cashholder", pos=[30, 0, 0], components=[
            {"type": "UiText", "size": [150, 30], "fontSize": 24, "alignment": "Right", "text": "0"}]),
        obj("cashtarget", "CashTarget", parent="cashholder", pos=[-70, 0, 0]),
        obj("cashspawn", "CashSpawnPos", parent="hud"),
        obj("joystick", "Joystick", parent="ingame", pos=[200, 150, 0], components=[{"type": "Joystick"}]),
        obj("firebutton", "FireButton", parent="ingame", pos=[1120, 150, 0], components=[
            {"type": "UiButton", "size": [140, 140],
             "onPress": [{"target": "hub/GameManager", "method": "ButtonDown", "argument": "Fire"}],
             "onRelease": [{"target": "hub/GameManager", "method": "ButtonUp", "argument": "Fire"}]},
            {"type": "UiImage", "size": [140, 140], "sprite": "fire", "color": [1, 1, 1, 0.7]}]),
        # The guide's hint line on a dark panel under the top row, so it reads over any street and leaves
        # the band below it to the arrow at the screen's edge; the arrow is a sign in
        # the world that the guide moves along the camera's view (both hidden until the guide shows them).
        obj("hintback", "HintBack", parent="ingame", pos=[640, 640, 0], active=False, components=[
            {"type": "UiImage", "size": [720, 46], "color": [0.05, 0.05, 0.08, 0.65]}]),
        obj("hinttext", "HintText", parent="ingame", pos=[640, 640, 0], active=False, components=[
            {"type": "UiText", "size": [720, 46], "fontSize": 24, "alignment": "Center", "text": ""}]),
        obj("guidearrow", "GuideArrow", parent="ingame", active=False, components=[
            {"type": "Canvas", "worldSpace": True},
            {"type": "UiImage", "size": [58, 58], "sprite": "arrow", "color": [0.1, 0.95, 1, 1]}]),
        obj("hurt", "HurtFlash", parent="hud", pos=[640, 360, 0], active=False, components=[
            {"type": "UiImage", "size": [1280, 720], "color": [1, 0, 0, 1], "sprite": "vignette"}]),
        obj("gameover", "GameOverUI", parent="hud", active=False),
        obj("banner", "Banner", parent="gameover", pos=[640, 420, 0], components=[
            {"type": "UiText", "size": [800, 120], "fontSize": 96, "alignment": "Center",
             "color": [0.9, 0.1, 0.1, 1], "text": ""}]),
    ]
    for id, name, kind, escape, title in (("deadui", "DeadUI", "Gameover_Hospital", "EscapeRewarded", "HOSPITAL BILL"),
                                          ("arrestedui", "ArrestedUI", "Gameover_Arrested", "EscapeRewardedAd",
                                           "ARREST BILL")):
        # Everything on a dark card in the middle third (it keeps to the centre on any window), so
        # the bill reads on the hospital's white floor as well as on the cell's dark one; it sits
        # below the banner, which stays up. The buttons stay where recorded play pressed them.
        s += [
            obj(id, name, parent="gameover", components=[
                {"type": kind, "BillText": f"{id}bill/UiText", "cashMan": "cash/CashMan", "manager": "hub/GameManager",
                 "PayBillBtn": f"{id}pay/UiButton", "EscapeBtn": f"{id}escape/UiButton",
                 "PayHint": f"{id}payhint/UiText", "EscapeHint": f"{id}escapehint/UiText"}]),
            obj(f"{id}card", "BillCard", parent=id, pos=[640, 231, 0], components=[
                {"type": "UiImage", "size": [600, 270], "color": [0.04, 0.05, 0.09, 0.9]}]),
            obj(f"{id}title", "BillTitle", parent=id, pos=[640, 344, 0], components=[
                {"type": "UiText", "size": [500, 30], "fontSize": 18, "alignment": "Center",
                 "color": [0.95, 0.78, 0.25, 1], "text": title}]),
            obj(f"{id}bill", "BillText", parent=id, pos=[640, 297, 0], components=[
                {"type": "UiText", "size": [400, 50], "fontSize": 40, "alignment": "Center", "text": "0"}]),
            obj(f"{id}pay", "PayBill", parent=id, pos=[520, 220, 0], components=[
                {"type": "UiButton", "size": [200, 70],
                 "onClick": [{"target": f"{id}/{kind}", "method": "PayBill"}]}, {"type": "UiText", "size": [200, 70], "alignment": "Center",
                                                            "text": "PAY"}]),
            obj(f"{id}payhint", "PayHint", parent=id, pos=[520, 141, 0], components=[
                {"type": "UiText", "size": [220, 50], "fontSize": 13, "alignment": "Center",
                 "color": [0.85, 0.88, 0.95, 1], "text": ""}]),
            obj(f"{id}escape", "Escape", parent=id, pos=[760, 220, 0], components=[
                {"type": "UiButton", "size": [200, 70], "onClick": [{"target": f"{id}/{kind}", "method": escape}]},
                {"type": "UiText", "size": [200, 70], "alignment": "Center", "text": "ESCAPE"}]),
            obj(f"{id}escapehint", "EscapeHint", parent=id, pos=[760, 141, 0], components=[
                {"type": "UiText", "size": [220, 50], "fontSize": 13, "alignment": "Center",
                 "color": [0.85, 0.88, 0.95, 1], "text": ""}]),
        ]
    return s


def hub_and_managers(worlds, hospitals, stations):
    # The hub with every manager it reaches; `worlds`, `hospitals` and `stations` name the World,
    # HospitalBuilding and PoliceStation components that the area managers list.
    return [
        obj("hub", "GameController", tag="GameController", components=[
            {"type": "GameManager", "Joystick": "joystick/Joystick", "TheP": "player/Character",
             "pathMan": "paths/PathMan", "autoTargetMan": "autotarget/AutoTargetMan", "CashPref": "@Cash/CashNote",
             "cashMan": "cash/CashMan", "uiManager": "ui/UiManager", "hospitalMan": "hospitals/HospitalMan",
             "policeStationMan": "stations/PoliceStationMan", "wantedSystem": "wanted/WantedSystem",
             "worldMan": "worlds/WorldMan", "healthMan": "healthman/HealthMan", "poolMan": "pool/PoolMan",
             "gameAnalytics_Man": "analytics/GameAnalytics_Man", "AdMan": "ads/Ads_Manager",
             "DeadAudio": "hub/AudioSource"},
            {"type": "AudioSource", "clip": "death"}]),
        obj("paths", "PathMan", components=[{"type": "PathMan"}]),
        obj("autotarget", "AutoTargetMan", components=[{"type": "AutoTargetMan"}]),
        obj("cash", "CashMan", components=[
            {"type": "CashMan", "Holder": "cashholder", "CashText": "cashtext/UiText", "CashUiPref": "@UI/CashIndicator",
             "CashSpawnPos": "cashspawn", "CashTarget": "cashtarget"}]),
        obj("ui", "UiManager", components=[
            {"type": "UiManager", "cashMan": "cash/CashMan", "InGameUI": "ingame", "GameOverUI": "gameover",
             "gameManager": "hub/GameManager", "DeadUI": "deadui", "ArrestedUI": "arrestedui",
             "DeadReasonText": "banner/UiText"}]),
        obj("wanted", "WantedSystem", components=[
            {"type": "WantedSystem", "wantedStars": [f"starslot{i}/WantedStars" for i in range(STAR_COUNT)]}]),
        obj("healthman", "HealthMan", components=[
            {"type": "HealthMan", "healthText": "healthtext/UiText", "FillImg": "healthfill/UiImage",
             "gameManager": "hub/GameManager", "HealthIcon": "healthicon/UiImage", "HurtUi": "hurt/UiImage"}]),
        obj("pool", "PoolMan", pos=[0, -50, 0], components=[
            {"type": "PoolMan", "DustPref": "@Effects/Dust", "MetalPref": "@Effects/Metal",
             "GlassPref": "@Effects/Glass", "BloodPref": "@Effects/Blood", "ExplosionPref": "@Effects/Explosion",
             "WaterSplashPref": "@Effects/WaterSplash"}]),
        obj("analytics", "GameAnalytics_Man", components=[{"type": "GameAnalytics_Man"}]),

        obj("worlds", "Worlds", components=[{"type": "WorldMan", "world": list(worlds)}]),
        obj("hospitals", "HospitalMan", parent="worlds", components=[
            {"type": "HospitalMan", "HospitalBuildings": list(hospitals)}]),
        obj("stations", "PoliceStationMan", parent="worlds", components=[
            {"type": "PoliceStationMan", "PoliceBuildings": list(stations)}]),
    ]


def player_and_camera(at):
    # The player, and what keeps it in view.
    return [
        obj("player", template="@Characters/Character", name="Player", tag="Player", pos=list(at),
            components=[{"type": "Character", "characterType": "Player", "PlayerSkin": "Player"}]),
        # A disc on the ground under the player, in a colour nothing else in the city has, so the
        # player is found at a glance in a crowd and on a small screen.
        obj("playermarker", "PlayerMarker", parent="player", pos=[0, 0.03, 0], components=[
            {**renderer("Cylinder", [1.6, 0.02, 1.6], [mat([0.1, 0.95, 1, 1], name="player marker")]), "castShadows": False}]),
        obj("seethrough", "SeeThrough", parent="player", pos=[0, 1.2, 0], components=[
            {"type": "SeeThroughObstacles", "TheCam": "camera/Camera",
             "SeeThroughMat": mat([0.6, 0.7, 0.8, 0.25], transparent=True, name="see-through")}]),
        obj("rig", "CameraRig", pos=list(at), components=[{"type": "TheCam"}]),
        obj("camera", "Main Camera", parent="rig", tag="MainCamera", pos=[0, 14, -13], rot=[45, 0, 0], components=[
            {"type": "Camera", "fieldOfView": 55}, {"type": "CameraShake", "enabled": False},
            {"type": "CameraBoom", "Pivot": "seethrough"}]),
    ]


def guide(objects):
    # The guide points at what the scene holds: every bank, cash machine and bridge in it.
    def having(kind):
        return [f"{o['id']}/{kind}" for o in objects for c in o.get("components", []) if c.get("type") == kind]
    return obj("guide", "Guide", components=[
        {"type": "Guide", "gameManager": "hub/GameManager", "Banks": having("Bank_Building"), "Atms": having("Atm"),
         "Bridges": having("Bridge"), "Arrow": "guidearrow/UiImage", "HintText": "hinttext/UiText",
         "HintBack": "hintback/UiImage"}])


def block_scene():
    objects = hub_and_managers(
        ["world/World", "world2/World"], ["hospital/HospitalBuilding", "islandhospital/HospitalBuilding"],
        ["station/PoliceStation", "islandstation/PoliceStation"]) + [
        # The district: one world area on a slab over the water.
        obj("world", "Block", parent="worlds", components=[
            {"type": "World", "hospitalBuilding": "hospital/HospitalBuilding", "policeStation": "station/PoliceStation",
             "StartPos": "start"}]),
        obj("start", "StartPos", parent="world", pos=[0, 0.05, -4]),
        obj("ground", "Ground", parent="world", pos=[0, -0.5, 0], components=[
            box([60, 1, 60]), renderer("Box", [60, 1, 60], [mat([0.45, 0.45, 0.42, 1], texture="asphalt")])]),
        building("tower", [-15, 0, -8], [8, 20, 8], [0.55, 0.6, 0.7, 1]),

    ] + player_and_camera([0, 0.05, 0]) + block_buildings() + island_world() + hud() + wanted_stars() + economy() + population() + adverts() + ambient() + [
        # Queries (sight lines, obstacle rays) pass through the waypoint markers on layer 6.
        obj("layers", "LayerSettings", components=[{"type": "LayerSettings", "IgnoreRaycast": [2, 6]}]),
    ]
    objects.append(guide(objects))
    return {"objects": objects}


# --- ambient motion and screenshots --------------------------------------------------------------

def sea(pos=(0, -0.3, 0), size=400):
    # The phone's sea, a slowly drifting texture, is the one shown on every device; the desktop
    # version stays hidden.
    water = mat([0.15, 0.35, 0.55, 0.9], texture="water")
    water["textureScale"] = [size // 10, size // 10]
    return [
        obj("sea", "Sea", components=[{"type": "Sea", "MobileSea": "water", "PcSea": "pcwater"}]),
        obj("water", "Water", parent="sea", pos=list(pos), components=[
            renderer("Plane", [size, 0, size], [water]),
            {"type": "TextureMove", "DIr": [1, 0.4], "Speed": 0.03}]),
        obj("pcwater", "PcWater", parent="sea", pos=list(pos), active=False, components=[
            renderer("Plane", [size, 0, size], [mat([0.1, 0.3, 0.5, 1], texture="water")])]),
    ]


def screen_shots():
    # In-game captures: P without the HUD, the middle button with it.
    return [obj("screenshots", "ScreenShots", components=[
        {"type": "ScreenShots_InGame", "PrefixName": "Pebblequay", "MainCanvas": "hud/Canvas"},
        {"type": "Screenshot", "TheScreenT": "Default16By9"}])]


def ambient():
    return sea() + [
        # Props that turn: a sign over the bank (on its roof, so it goes with it) and a fan on the
        # tower's roof.
        obj("banksign", "BankSign", parent="bankroof", pos=[0, 5.1, 0], components=[
            renderer("Box", [3, 1.2, 0.2], [mat([0.95, 0.78, 0.25, 1], name="gold")]),
            {"type": "Rotate", "dir": [0, 1, 0], "Speed": 9}]),
        obj("towerfan", "TowerFan", parent="world", pos=[-15, 20.6, -8], components=[
            renderer("Box", [4, 0.2, 0.6], [mat([0.7, 0.72, 0.75, 1], name="steel")]),
            {"type": "Rotate", "dir": [0, 1, 0], "Speed": 24}]),
        # A turning sign on a post in the square, where the camera sees it from the start.
        obj("squarepost", "SquarePost", parent="world", pos=[-4, 0, 3], components=[
            renderer("Cylinder", [0.15, 3, 0.15], [mat([0.3, 0.3, 0.32, 1], name="post")], center=[0, 1.5, 0])]),
        obj("squaresign", "SquareSign", parent="squarepost", pos=[0, 3.3, 0], components=[
            renderer("Box", [1.6, 0.6, 0.12], [mat([0.95, 0.78, 0.25, 1], texture="banknote", name="sign")]),
            {"type": "Rotate", "dir": [0, 1, 0], "Speed": 12}]),
    ] + screen_shots()


# --- adverts -------------------------------------------------------------------------------------

def adverts():
    # The advert policy and, below it, the wrapper of the house ad network in test mode.
    return [
        obj("ads", "Ads_Manager", components=[
            {"type": "Ads_Manager", "AdmobAds": "admob/Ads_Admob", "gameManager": "hub/GameManager"}]),
        obj("admob", "Ads_Admob", parent="ads", components=[
            {"type": "Ads_Admob", "_testMode": True, "_NetworkPart": {"Latency": 0.5, "FillRate": 1},
             "_BannerPart": {"AdPos": "Bottom"}}]),
    ]


def atm(id, pos, rot, parent="world"):
    return [
        obj(id, "CashMachine", parent=parent, pos=pos, rot=rot, components=[
            {"type": "Atm", "CollectPos": f"{id}slot"},
            {"type": "ImpactSurface", "effect": "Metal"},
            box([1.2, 2, 0.8], center=(0, 1, 0)),
            renderer("Box", [1.2, 2, 0.8], [mat([0.25, 0.3, 0.35, 1], name="atm"), mat([0.3, 0.8, 0.4, 1], name="screen")],
                     center=[0, 1, 0])]),
        obj(f"{id}slot", "CollectPos", parent=id, pos=[0, 1.2, 0.45]),
    ]


def zone_texts(id):
    # The price over the zone, on a canvas in the world that faces the camera like a sign.
    return [
        obj(f"{id}sign", "Sign", parent=id, pos=[0, 1.5, 0], components=[{"type": "Canvas", "worldSpace": True}]),
        obj(f"{id}fill", "Fill", parent=f"{id}sign", components=[
            {"type": "UiImage", "size": [120, 14], "color": [0.95, 0.8, 0.2, 1], "fillMethod": "Horizontal", "fillAmount": 0}]),
        obj(f"{id}text", "Amount", parent=f"{id}sign", pos=[0, 18, 0], components=[
            {"type": "UiText", "size": [120, 22], "fontSize": 18, "alignment": "Center", "text": ""}]),
    ]


def bridge(id, parent, deck_pos, length, zone_pos, key, price=200):
    # A plank deck across the water, shown once the zone in front of it is paid; the zone's key
    # keeps what was paid so far.
    deck, zone = f"{id}deck", f"{id}zone"
    return [
        obj(id, "Bridge", parent=parent, components=[{"type": "Bridge", "BridgeObj": deck, "SpendObj": zone}]),
        obj(deck, "BridgeDeck", parent=id, pos=deck_pos, components=[
            box([4, 0.3, length]), renderer("Box", [4, 0.3, length], [mat([0.55, 0.4, 0.25, 1], texture="planks")])]),
        obj(zone, "BridgeZone", parent=id, pos=zone_pos, components=[
            {"type": "SpendCash", "Amount": price, "TheName": key, "AmountText": f"{zone}text/UiText",
             "FillImg": f"{zone}fill/UiImage",
             "spentCompleted": [{"target": f"{id}/Bridge", "method": "Unlock"}]},
            box([3, 0.1, 2], center=(0, 0.05, 0)),
            renderer("Box", [3, 0.1, 2], [mat([0.95, 0.8, 0.2, 0.8], transparent=True, name="zone")], center=[0, 0.05, 0])]),
    ] + zone_texts(zone)


def health_point(id, parent, pos, price=50):
    # A medkit over a zone; paying the zone refills health, and the zone opens again a little later.
    point, item, zone = f"{id}point", f"{id}item", f"{id}zone"
    return [
        obj(point, "HealthPoint", parent=parent, pos=pos, components=[
            {"type": "HealthCollect", "spendCash": f"{zone}/SpendCash", "ShowObj": item}]),
        obj(item, "HealthItem", parent=point, pos=[0, 1, 0], components=[
            renderer("Box", [0.6, 0.6, 0.6], [mat([0.9, 0.15, 0.2, 1], name="medkit")])]),
        obj(zone, "HealthZone", parent=point, components=[
            {"type": "SpendCash", "Amount": price, "AmountText": f"{zone}text/UiText", "FillImg": f"{zone}fill/UiImage",
             "spentCompleted": [{"target": f"{point}/HealthCollect", "method": "UseHealth"}]},
            box([2, 0.1, 2], center=(0, 0.05, 0)),
            renderer("Box", [2, 0.1, 2], [mat([0.9, 0.2, 0.3, 0.8], transparent=True, name="zone")], center=[0, 0.05, 0])]),
    ] + zone_texts(zone)


def economy():
    s = atm("atm1", [6, 0, 12], [0, 180, 0]) + atm("atm2", [-6, 0, -12], [0, 0, 0])
    # A second slab across the water, reached by a bridge that a zone unlocks.
    s += [
        obj("island", "IslandGround", parent="world2", pos=[0, -0.5, 52], components=[
            box([30, 1, 20]), renderer("Box", [30, 1, 20], [mat([0.5, 0.48, 0.4, 1], texture="asphalt")])]),
        obj("bridges", "Bridges", parent="world"),
    ] + bridge("bridge", "bridges", [0, -0.15, 36], 12.2, [0, 0, 28.5], "BridgeZone0")
    s += health_point("health", "world", [-20, 0, 4])
    for i, at in enumerate([[3, 0.3, 6], [4, 0.3, 6.5], [-4, 0.3, 3], [-5, 0.3, 8], [8, 0.3, -3], [2, 0.3, -8]]):
        s.append(obj(f"note{i}", template="@Cash/CashNote", pos=at, rot=[0, 37 * i, 0]))
    return s


# --- buildings: the bank, the hospitals, the police stations, plain buildings; the island world ----
# Every enterable building has a floor slab (the player's contact with it restocks it), walls, a
# roof that hides while the player is inside, and spawn points for its occupants.

ROOF_COLOR = [0.35, 0.35, 0.38, 1]
GLASS_COLOR = [0.6, 0.8, 0.95, 0.35]
METAL_COLOR = [0.45, 0.47, 0.5, 1]


def solid(id, parent, pos, size, color, name=None, texture="brick", rot=None):
    return obj(id, name or "Wall", parent=parent, pos=pos, rot=rot, components=[
        box(size), renderer("Box", size, [mat(color, texture=texture)])])


def floor_and_roof(id, size, height, floor_color):
    # The floor is thin enough for the player to step onto from the street.
    w, d = size
    return [
        obj(f"{id}floor", "Floor", parent=id, pos=[0, 0.05, 0], components=[
            box([w, 0.1, d]), renderer("Box", [w, 0.1, d], [mat(floor_color, name="floor")])]),
        obj(f"{id}roof", "Roof", parent=id, pos=[0, height + 0.1, 0], components=[
            renderer("Box", [w + 0.4, 0.2, d + 0.4], [mat(ROOF_COLOR, name="roof")])]),
    ]


# A piece of glass is heavy and slowed by the air enough that the push scatters it over the floor
# behind its pane instead of over the roofs.
PIECE_MASS = 1.5
PIECE_DRAG = 3


def glass_set(id, parent, pos, width, height, columns=3, rows=2):
    # An intact pane that stops the player, and its broken twin in loose pieces behind it; the push
    # comes from the street side, so the pieces fly into the building.
    pieces = []
    pw, ph = width / columns, height / rows
    for r in range(rows):
        for c in range(columns):
            pieces.append(obj(f"{id}piece{r}{c}", "Piece", parent=f"{id}broken",
                              pos=[-width / 2 + pw * (c + 0.5), ph * (r + 0.5), 0], rot=[0, 0, 7 * (r + c) - 10],
                              components=[{"type": "PhysicsBody", "mass": PIECE_MASS, "drag": PIECE_DRAG},
                                          box([pw * 0.9, ph * 0.9, 0.05]),
                                          renderer("Box", [pw * 0.9, ph * 0.9, 0.05],
                                                   [mat(GLASS_COLOR, transparent=True, name="glass piece")])]))
    return [
        obj(id, "Glass", parent=parent, pos=pos, components=[
            {"type": "Glass", "ShowObj": f"{id}intact", "BreakObj": f"{id}broken", "ExplosionPos": f"{id}blast",
             "Glasses": [p["id"] for p in pieces]},
            {"type": "Health", "ConstHealth": 20, "_Health": 20, "_Death": [{"target": f"{id}/Glass", "method": "Hit"}]},
            {"type": "ImpactSurface", "effect": "Glass"}]),
        obj(f"{id}intact", "Intact", parent=id, pos=[0, height / 2, 0], components=[
            box([width, height, 0.1]),
            renderer("Box", [width, height, 0.1], [mat(GLASS_COLOR, transparent=True, name="glass")])]),
        obj(f"{id}broken", "Broken", parent=id, active=False),
        obj(f"{id}blast", "ExplosionPos", parent=id, pos=[0, height / 2, -0.8]),
    ] + pieces


def turned(v, yaw):
    # A vector in a building's axes, in the world's, for a building turned `yaw` degrees (+z towards +x).
    c, s = math.cos(math.radians(yaw)), math.sin(math.radians(yaw))
    return [round(v[0] * c + v[2] * s, 4), v[1], round(-v[0] * s + v[2] * c, 4)]


def security_door(id, parent, pos, size, health, color=METAL_COLOR, name="SecurityDoor", extra_listeners=(),
                  aside=(0, 0, -1), mass=1, push=-1000, yaw=0):
    # Blown open, the door slides `aside` (in its building's axes) out of its doorway, against the wall
    # beside it, and is pushed a little into the room: a heavy slab that stands where it is put
    # rather than one that flies and lands in the way.
    listeners = [{"target": f"{id}/SecurityDoor", "method": "Destroy"}] + list(extra_listeners)
    return [
        obj(id, name, parent=parent, pos=pos, components=[
            {"type": "SecurityDoor", "BlownMass": mass, "BlownMove": turned(aside, yaw), "BlownPush": push},
            {"type": "Health", "ConstHealth": health, "_Health": health, "_Death": listeners},
            {"type": "ImpactSurface", "effect": "Metal"},
            box(size), renderer("Box", size, [mat(color, name="steel")])]),
        obj(f"{id}wheel", "Wheel", parent=id, pos=[0, 0, -size[2] / 2 - 0.05], components=[
            renderer("Box", [0.5, 0.5, 0.1], [mat([0.75, 0.7, 0.3, 1], name="brass")])]),
    ]


def spawn_point(id, parent, pos, yaw, kind):
    return obj(id, "NpcSpawn", parent=parent, pos=pos, rot=[0, yaw, 0], components=[{"type": "NpcSpawn", "Type": kind}])


def glass_front(id, width, height, wall_height, color, door=3.0):
    # The street side (local −z) in glass: a door-wide pane in the middle, windows either side and a
    # lintel above them.
    z = 0
    side = (width - door) / 2
    s = glass_set(f"{id}glassL", id, [-(door + side) / 2, 0.1, z], side, height)
    s += glass_set(f"{id}glassD", id, [0, 0.1, z], door, height)
    s += glass_set(f"{id}glassR", id, [(door + side) / 2, 0.1, z], side, height)
    s.append(solid(f"{id}lintel", id, [0, (height + 0.1 + wall_height) / 2, z], [width, wall_height - height - 0.1, 0.3],
                   color, name="Lintel"))
    return s, [f"{id}glassL/Glass", f"{id}glassD/Glass", f"{id}glassR/Glass"]


def shell(id, width, depth, height, color):
    # Back and side walls; the front is left to the caller.
    return [
        solid(f"{id}back", id, [0, height / 2, depth / 2], [width, height, 0.3], color),
        solid(f"{id}left", id, [-width / 2, height / 2, 0], [0.3, height, depth], color),
        solid(f"{id}right", id, [width / 2, height / 2, 0], [0.3, height, depth], color),
    ]


# A building comes back to its first state only when the player touches it after a while away, and
# its glass only while the player is 5 m or more from it: a bank's forecourt runs along the pavement
# beyond both sides of the front, so that a player walking up along the street touches the bank well
# before the panes, and finds them mended.
FORECOURT_SIDES = 3     # metres beyond each side of the front: a player on the pavement is 5 m from the panes
FORECOURT_COLOR = [0.7, 0.66, 0.58, 1]


def forecourt(id, width, depth, reach):
    # A paving slab a step too low to notice, part of the building, `reach` metres out from the front.
    size = [width + 2 * FORECOURT_SIDES, 0.04, reach]
    return [obj(f"{id}forecourt", "Forecourt", parent=id, pos=[0, 0.02, -depth / 2 - reach / 2], components=[
        box(size), renderer("Box", size, [mat(FORECOURT_COLOR, name="paving")])])]


def bank(id, parent, pos, yaw=0, reach=3):
    # A hall behind a glass front, a vault at the back behind a steel door, guards in the hall.
    width, depth, height = 12, 11, 4
    color = [0.75, 0.7, 0.55, 1]
    front = f"{id}front"
    glass, glass_refs = glass_front(front, width, 3, height, color)
    vault_z = 0.5  # the vault wall, across the building
    s = [obj(id, "Bank", parent=parent, pos=pos, components=[
        {"type": "Bank_Building", "Roof": f"{id}roof", "Vault": f"{id}vaultdoor", "TheGlasses": glass_refs,
         "TheCashes": [f"{id}cash/BankCash"],
         "Npc_Spawns": [f"{id}guard{i}/NpcSpawn" for i in range(2)] + [f"{id}clerk/NpcSpawn"]},
        {"type": "SeeThroughGroup"}])]
    s += floor_and_roof(id, (width, depth), height, [0.6, 0.55, 0.45, 1])
    s += shell(id, width, depth, height, color)
    s.append(obj(front, "Front", parent=id, pos=[0, 0, -depth / 2]))
    s += glass
    s += forecourt(id, width, depth, reach)
    s += [
        # Lower than the hall, so that from the street camera the notes show over it once the roof is off.
        solid(f"{id}vaultwallL", id, [-3.6, 1.35, vault_z], [4.8, 2.7, 0.4], METAL_COLOR, name="VaultWall"),
        solid(f"{id}vaultwallR", id, [3.6, 1.35, vault_z], [4.8, 2.7, 0.4], METAL_COLOR, name="VaultWall"),
        solid(f"{id}vaultlintel", id, [0, 2.65, vault_z], [2.4, 0.1, 0.4], METAL_COLOR, name="VaultWall"),
    ]
    # Blown out, the door slides left along the hall's side of the vault wall, clear of the doorway and
    # of the cash machine on the right.
    s += security_door(f"{id}vaultdoor", id, [0, 1.35, vault_z], [2.0, 2.4, 0.3], 100, name="VaultDoor",
                       aside=(-2.4, 0, -0.4), mass=300, push=-3000, yaw=yaw)
    # A cash machine in the hall, facing the vault door, so what is taken can be paid in on the way out.
    s += atm(f"{id}atm", [2.0, 0.1, -1.5], [0, -90, 0], parent=id)
    s.append(obj(f"{id}cash", "VaultCash", parent=id, pos=[-2.2, 0.15, 2.0], components=[
        {"type": "BankCash", "CashPref": "@Cash/CashNote", "MaxCash": 50}]))
    s += [spawn_point(f"{id}guard0", id, [-4, 0.15, -2.5], 180, "Cop"),
          spawn_point(f"{id}guard1", id, [4, 0.15, -2.5], 180, "Cop"),
          spawn_point(f"{id}clerk", id, [-2.5, 0.15, -1.5], 150, "Npc")]
    return s


def hospital(id, parent, pos, respawn_name="RespawnPos"):
    # The front faces the street at local −z; a player who died wakes in the hall, facing the door.
    width, depth, height = 10, 8, 4
    color = [0.92, 0.92, 0.95, 1]
    front = f"{id}front"
    glass, glass_refs = glass_front(front, width, 3, height, color, door=2.5)
    s = [obj(id, "Hospital", parent=parent, pos=pos, components=[
        {"type": "HospitalBuilding", "RespawnPos": f"{id}respawn", "Roof": f"{id}roof", "TheGlasses": glass_refs,
         "Npc_Spawns": [f"{id}nurse/NpcSpawn"]},
        {"type": "SeeThroughGroup"}])]
    s += floor_and_roof(id, (width, depth), height, [0.85, 0.88, 0.9, 1])
    s += shell(id, width, depth, height, color)
    s.append(obj(front, "Front", parent=id, pos=[0, 0, -depth / 2]))
    s += glass
    s += [
        obj(f"{id}cross", "Cross", parent=f"{id}roof", pos=[0, 0.4, -depth / 2], components=[
            renderer("Box", [2, 0.6, 0.2], [mat([0.85, 0.15, 0.15, 1], name="cross")])]),
        obj(f"{id}respawn", respawn_name, parent=id, pos=[0, 0.15, 1.5], rot=[0, 180, 0]),
        spawn_point(f"{id}nurse", id, [3, 0.15, 2], 200, "Npc"),
    ]
    return s


def police_station(id, parent, pos, cell_name="Cell", released_name="ReleasedPos", yaw=0):
    # An office behind a glass front and two cells at the back, each behind a cage door. Blowing a
    # cage door open lets the prisoners out, and they go for the player.
    width, depth, height = 12, 8, 4
    color = [0.3, 0.35, 0.55, 1]
    front = f"{id}front"
    glass, glass_refs = glass_front(front, width, 3, height, color)
    bars_z = 0.5
    doors = [f"{id}cagedoor{i}" for i in range(2)]
    s = [obj(id, "PoliceStation", parent=parent, pos=pos, components=[
        {"type": "PoliceStation", "PrisonPos": f"{id}cell", "ReleasedPos": f"{id}released", "Roof": f"{id}roof",
         "CageDoor": doors, "TheGlasses": glass_refs,
         "Npc_Spawns": [f"{id}prisoner{i}/NpcSpawn" for i in range(2)] + [f"{id}cop{i}/NpcSpawn" for i in range(2)]},
        {"type": "SeeThroughGroup"}])]
    s += floor_and_roof(id, (width, depth), height, [0.5, 0.5, 0.55, 1])
    s += shell(id, width, depth, height, color)
    s.append(obj(front, "Front", parent=id, pos=[0, 0, -depth / 2]))
    s += glass
    bars = [0.2, 0.2, 0.22, 1]
    s += [
        solid(f"{id}celldivider", id, [0, height / 2, (bars_z + depth / 2) / 2], [0.3, height, depth / 2 - bars_z], color,
              name="CellWall"),
        solid(f"{id}barsL", id, [-4.25, height / 2, bars_z], [3.5, height, 0.2], bars, name="CellBars", texture=None),
        solid(f"{id}barsM", id, [0, height / 2, bars_z], [3, height, 0.2], bars, name="CellBars", texture=None),
        solid(f"{id}barsR", id, [4.25, height / 2, bars_z], [3.5, height, 0.2], bars, name="CellBars", texture=None),
    ]
    release = [{"target": f"{id}/PoliceStation", "method": "PrisonersRelease"}]
    for i, x in enumerate((-2, 2)):
        # Blown out, a cage door slides outwards along the office side of the bars.
        s += security_door(doors[i], id, [x, 1.25, bars_z], [1, 2.5, 0.2], 60, color=bars, name="CageDoor",
                           extra_listeners=release, aside=(1.1 if x > 0 else -1.1, 0, -0.25), mass=150, push=-1500,
                           yaw=yaw)
    s += [
        obj(f"{id}cell", cell_name, parent=id, pos=[-3, 0.15, 2.2], rot=[0, 180, 0]),
        obj(f"{id}released", released_name, parent=id, pos=[0, 0.05, -6], rot=[0, 180, 0]),
        spawn_point(f"{id}prisoner0", id, [-4.5, 0.15, 3], 180, "Prisoner"),
        spawn_point(f"{id}prisoner1", id, [3.5, 0.15, 2.5], 180, "Prisoner"),
        spawn_point(f"{id}cop0", id, [-4, 0.15, -2.5], 180, "Cop"),
        spawn_point(f"{id}cop1", id, [4, 0.15, -2], 200, "Cop"),
    ]
    return s


def plain_building(id, name, parent, pos, size, color, occupants):
    # Three walls and an open street side, a roof and the people who work there.
    width, depth, height = size
    s = [obj(id, name, parent=parent, pos=pos, components=[
        {"type": "Building", "Roof": f"{id}roof", "Npc_Spawns": [f"{id}spawn{i}/NpcSpawn" for i in range(len(occupants))]},
        {"type": "SeeThroughGroup"}])]
    s += floor_and_roof(id, (width, depth), height, [0.55, 0.5, 0.45, 1])
    s += shell(id, width, depth, height, color)
    for i, (at, yaw) in enumerate(occupants):
        s.append(spawn_point(f"{id}spawn{i}", id, at, yaw, "Npc"))
    return s


def block_buildings():
    # The block's own: the bank, its hospital and station, two plain buildings.
    s = bank("bank", "world", [14, 0, 10])
    s += hospital("hospital", "world", [16, 0, -14])
    s += police_station("station", "world", [-18, 0, 20])
    s += plain_building("shop", "Shop", "world", [-4, 0, 21], (6, 5, 3.5), [0.8, 0.5, 0.4, 1], [([0, 0.15, 1], 180)])
    s += plain_building("cafe", "Cafe", "world", [-22, 0, -20], (7, 6, 3.5), [0.6, 0.7, 0.5, 1],
                        [([-1.5, 0.15, 1], 160), ([1.5, 0.15, 0.5], 210)])
    return s


def island_world():
    # Across the bridge: a second world area with its own start, hospital and station.
    s = [
        obj("world2", "Island", parent="worlds", components=[
            {"type": "World", "hospitalBuilding": "islandhospital/HospitalBuilding",
             "policeStation": "islandstation/PoliceStation", "StartPos": "islandstart"}]),
        obj("islandstart", "IslandStartPos", parent="world2", pos=[0, 0.05, 45]),
    ]
    s += hospital("islandhospital", "world2", [-8, 0, 56], respawn_name="IslandRespawnPos")
    s += police_station("islandstation", "world2", [7.5, 0, 56], cell_name="IslandCell",
                        released_name="IslandReleasedPos")
    return s


# --- population: paths, the vicinity sensor, targets, vehicle templates ----------------------------

WAYPOINT_LAYER = 6  # meets only the sensor's layer (set up by every path when it is created)
SENSOR_LAYER = 7


CAR_SIZE = [1.8, 1.4, 4]


def car_model(id, name, body, cabin, extras=()):
    # One body model: the car mesh (body, cabin and wheels in the car's box) with its lights.
    # Headlights at the front (+z), tail lights at the back; police models add a light bar.
    lights = [("head", [0.62, 0.6, 1.99], [0.36, 0.16, 0.06], [1, 0.95, 0.75, 1]),
              ("headr", [-0.62, 0.6, 1.99], [0.36, 0.16, 0.06], [1, 0.95, 0.75, 1]),
              ("tail", [0.65, 0.65, -1.99], [0.32, 0.14, 0.06], [0.85, 0.05, 0.05, 1]),
              ("tailr", [-0.65, 0.65, -1.99], [0.32, 0.14, 0.06], [0.85, 0.05, 0.05, 1])] + list(extras)
    objects = [obj(id, name, parent="car", active=False, components=[
        renderer("Vehicle", CAR_SIZE, [mat(body, name=f"{name} body"), mat(cabin, name=f"{name} cabin")],
                 center=[0, 0.7, 0])])]
    for part, at, size, color in lights:
        objects.append(obj(f"{id}{part}", part.capitalize(), parent=id, pos=at, components=[
            renderer("Box", size, [mat(color, name=part)])]))
    return objects


def vehicle_template(name, kind, models):
    # A kinematic car: it drives by moving its node and its body reports contacts (running people
    # over). One of its body models is switched on at start. The field `type` shares its name with
    # the entry's own key, so it goes in the nested "fields".
    objects = [
        obj("car", name, components=[
            {"type": "Vehicle", "fields": {"type": kind}, "LookHelper": "look",
             "CarModels": [f"model{i}" for i in range(len(models))]},
            {"type": "Health", "ConstHealth": 200, "_Health": 200},
            {"type": "PhysicsBody", "mass": 1000, "isKinematic": True},
            {"type": "ImpactSurface", "effect": "Metal"},
            box(CAR_SIZE, center=(0, 0.7, 0)),
            {"type": "SeeThroughGroup"}]),
        obj("look", "LookHelper", parent="car", pos=[0, 1, 0]),
    ]
    for i, (body, cabin, extras) in enumerate(models):
        objects += car_model(f"model{i}", f"Model{i}", body, cabin, extras)
    return {"objects": objects}


WINDOWS = [0.55, 0.65, 0.75, 1]
# Red and blue lamps side by side on the roof.
LIGHT_BAR = [("barred", [0.3, 1.46, -0.25], [0.55, 0.14, 0.28], [0.95, 0.05, 0.05, 1]),
             ("barblue", [-0.3, 1.46, -0.25], [0.55, 0.14, 0.28], [0.1, 0.25, 1, 1])]


def write_population_templates():
    traffic = [([0.8, 0.15, 0.15, 1], WINDOWS, ()), ([0.9, 0.9, 0.85, 1], WINDOWS, ()),
               ([0.2, 0.35, 0.7, 1], WINDOWS, ()), ([0.25, 0.55, 0.3, 1], WINDOWS, ())]
    # Police colours: a black body with a white cabin, or the navy one; both with the light bar.
    police = [([0.06, 0.06, 0.07, 1], [0.95, 0.95, 0.95, 1], LIGHT_BAR),
              ([0.08, 0.12, 0.38, 1], [0.95, 0.95, 0.95, 1], LIGHT_BAR)]
    write("assets/resources/Vehicles/Vehicle.json", vehicle_template("Vehicle", "Normal", traffic))
    write("assets/resources/Vehicles/CopVeh.json", vehicle_template("CopVeh", "Cop", police))


def path(id, kind, points):
    # Waypoints as a designer without the editor would lay them: positions only, already raised by
    # 0.1 m. Markers, facings and the centre come from the editing-time pass when the scene loads.
    s = [obj(id, id.capitalize(), parent="paths", components=[
        {"type": "PathBuilder", "WhichType": kind, "WaypointObjs": [f"{id}p{i}" for i in range(len(points))]}])]
    for i, (x, z) in enumerate(points):
        s.append(obj(f"{id}p{i}", f"Point{i}", parent=id, pos=[x, 0.1, z], layer=WAYPOINT_LAYER, components=[box([1, 1, 1])]))
    return s


def loop(corners, spacing):
    # A closed loop through the corners with a waypoint at least every `spacing` metres.
    points = []
    for (ax, az), (bx, bz) in zip(corners, corners[1:] + corners[:1]):
        steps = max(1, int(math.ceil(math.hypot(bx - ax, bz - az) / spacing)))
        points += [(round(ax + (bx - ax) * k / steps, 2), round(az + (bz - az) * k / steps, 2)) for k in range(steps)]
    return points


# The streets of the block. Two lanes of road run round it inside the slab's edge, the outer one
# clockwise and the inner one the other way; pavements run beside the buildings. The roaming
# population is placed on their waypoints (at most one person or car each, so they offer more
# than the default 10 + 3 people and 5 + 2 cars).
def street_paths():
    s = path("walkeast", "Npc", loop([(-6, -6), (6, -6), (6, 6), (-6, 6)], 4))
    s += path("walkwest", "Npc", loop([(-22, -2), (-8, -2), (-8, 9), (-22, 9)], 4))
    s += path("walksouth", "Npc", loop([(-9, -21), (23, -21), (23, -7), (-9, -7)], 5))
    s += path("walknorth", "Npc", loop([(-8, 18), (22, 18), (22, 22), (-8, 22)], 5))
    # Lanes 4 m apart, so that cars going opposite ways round a corner, each cutting it, do not meet.
    s += path("ring", "vehicles", loop([(-28.5, -28.5), (-28.5, 28.5), (28.5, 28.5), (28.5, -28.5)], 9.5))
    s += path("innerring", "vehicles", loop([(-24.5, -24.5), (24.5, -24.5), (24.5, 24.5), (-24.5, 24.5)], 9))
    return s


STAR_COUNT = 6  # the highest level is one less: five stars can light


def wanted_stars():
    # A row of stars under the balance, right to left in the order they light.
    s = [obj("stars", "WantedStars", parent="ingame", pos=[1200, 635, 0])]
    for i in range(STAR_COUNT):
        s += [
            obj(f"starslot{i}", f"Star{i}", parent="stars", pos=[-38 * i, 0, 0], components=[
                {"type": "WantedStars", "TheStar": f"star{i}"}]),
            obj(f"star{i}", "Image", parent=f"starslot{i}", active=False, components=[
                {"type": "UiImage", "size": [32, 32], "sprite": "star", "color": [1, 0.82, 0.15, 1]}]),
        ]
    return s


def vicinity_sensor(at=(0, 0.05, 0)):
    # A trigger around the player that reaches as far as targets are offered.
    return obj("sensor", "PathChecker", pos=list(at), layer=SENSOR_LAYER, components=[
        {"type": "PathChecker", "TargetMan": "autotarget/AutoTargetMan"},
        {"type": "SphereShape", "radius": 10, "isTrigger": True}])


def population():
    s = street_paths()
    s += [
        vicinity_sensor(),
        # A practice dummy: anything with a Health and a shape is a target.
        obj("dummy", "Dummy", parent="world", pos=[12, 0, -4], components=[
            {"type": "Health"},
            box([0.6, 1.8, 0.6], center=(0, 0.9, 0)),
            renderer("Box", [0.6, 1.8, 0.6], [mat([0.85, 0.75, 0.3, 1], name="straw")], center=[0, 0.9, 0])]),
    ]
    return s


if __name__ == "__main__":
    write_templates()
    write_population_templates()
    write("assets/scenes/block.json", block_scene())
    print("wrote assets/scenes/block.json and its templates")
