#!/usr/bin/env python3
"""Writes the block scene (assets/scenes/block.json) and the templates it uses.

The block is a small test district: a ground slab over water, a few buildings, the player, the hub
with every manager, the HUD and the game-over layers, and the follow camera. Run from anywhere;
the files are committed, so the game never needs this script to run.
"""
import json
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
        ]),
        obj("model", "ModelHolder", parent="character"),
        obj("item", "ItemPos", parent="character", pos=[0.25, 1.2, 0.35]),
        obj("look", "LookHelper", parent="character", pos=[0, 1.2, 0]),
        obj("bar", "HealthBar", parent="character", pos=[0, 2.2, 0], components=[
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
        obj("hurt", "HurtFlash", parent="hud", pos=[640, 360, 0], active=False, components=[
            {"type": "UiImage", "size": [1280, 720], "color": [1, 0, 0, 1], "sprite": "vignette"}]),
        obj("gameover", "GameOverUI", parent="hud", active=False),
        obj("banner", "Banner", parent="gameover", pos=[640, 420, 0], components=[
            {"type": "UiText", "size": [800, 120], "fontSize": 96, "alignment": "Center",
             "color": [0.9, 0.1, 0.1, 1], "text": ""}]),
    ]
    for id, name, kind, escape in (("deadui", "DeadUI", "Gameover_Hospital", "EscapeRewarded"),
                                   ("arrestedui", "ArrestedUI", "Gameover_Arrested", "EscapeRewardedAd")):
        s += [
            obj(id, name, parent="gameover", components=[
                {"type": kind, "BillText": f"{id}bill/UiText", "cashMan": "cash/CashMan", "manager": "hub/GameManager",
                 "PayBillBtn": f"{id}pay/UiButton", "EscapeBtn": f"{id}escape/UiButton"}]),
            obj(f"{id}bill", "BillText", parent=id, pos=[640, 330, 0], components=[
                {"type": "UiText", "size": [400, 60], "fontSize": 48, "alignment": "Center", "text": "0"}]),
            obj(f"{id}pay", "PayBill", parent=id, pos=[520, 220, 0], components=[
                {"type": "UiButton", "size": [200, 70],
                 "onClick": [{"target": f"{id}/{kind}", "method": "PayBill"}]}, {"type": "UiText", "size": [200, 70], "alignment": "Center",
                                                            "text": "PAY"}]),
            obj(f"{id}escape", "Escape", parent=id, pos=[760, 220, 0], components=[
                {"type": "UiButton", "size": [200, 70], "onClick": [{"target": f"{id}/{kind}", "method": escape}]},
                {"type": "UiText", "size": [200, 70], "alignment": "Center", "text": "ESCAPE"}]),
        ]
    return s


def block_scene():
    objects = [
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
        obj("wanted", "WantedSystem", components=[{"type": "WantedSystem"}]),
        obj("healthman", "HealthMan", components=[
            {"type": "HealthMan", "healthText": "healthtext/UiText", "FillImg": "healthfill/UiImage",
             "gameManager": "hub/GameManager", "HealthIcon": "healthicon/UiImage", "HurtUi": "hurt/UiImage"}]),
        obj("pool", "PoolMan", pos=[0, -50, 0], components=[
            {"type": "PoolMan", "DustPref": "@Effects/Dust", "MetalPref": "@Effects/Metal",
             "GlassPref": "@Effects/Glass", "BloodPref": "@Effects/Blood", "ExplosionPref": "@Effects/Explosion",
             "WaterSplashPref": "@Effects/WaterSplash"}]),
        obj("analytics", "GameAnalytics_Man", components=[{"type": "GameAnalytics_Man"}]),

        # The district: one world area on a slab over the water.
        obj("worlds", "Worlds", components=[{"type": "WorldMan", "world": ["world/World"]}]),
        obj("hospitals", "HospitalMan", parent="worlds", components=[
            {"type": "HospitalMan", "HospitalBuildings": ["hospital/HospitalBuilding"]}]),
        obj("stations", "PoliceStationMan", parent="worlds", components=[
            {"type": "PoliceStationMan", "PoliceBuildings": ["station/PoliceStation"]}]),
        obj("world", "Block", parent="worlds", components=[
            {"type": "World", "hospitalBuilding": "hospital/HospitalBuilding", "policeStation": "station/PoliceStation",
             "StartPos": "start"}]),
        obj("start", "StartPos", parent="world", pos=[0, 0.05, -4]),
        obj("ground", "Ground", parent="world", pos=[0, -0.5, 0], components=[
            box([60, 1, 60]), renderer("Box", [60, 1, 60], [mat([0.45, 0.45, 0.42, 1], texture="asphalt")])]),
        building("bank", [14, 0, 10], [10, 8, 10], [0.75, 0.7, 0.55, 1]),
        building("tower", [-15, 0, -8], [8, 20, 8], [0.55, 0.6, 0.7, 1]),
        building("shop", [-12, 0, 14], [6, 4, 6], [0.8, 0.5, 0.4, 1]),
        obj("hospital", "Hospital", parent="world", pos=[16, 0, -14], components=[
            box([10, 6, 8], center=(0, 3, 0)),
            renderer("Box", [10, 6, 8], [mat([0.92, 0.92, 0.95, 1]), mat([0.8, 0.2, 0.2, 1], name="cross")],
                     center=[0, 3, 0]),
            {"type": "HospitalBuilding", "RespawnPos": "hospitalrespawn"}]),
        obj("hospitalrespawn", "RespawnPos", parent="hospital", pos=[0, 0.05, -6], rot=[0, 180, 0]),
        obj("station", "PoliceStation", parent="world", pos=[-18, 0, 20], components=[
            renderer("Box", [12, 5, 8], [mat([0.3, 0.35, 0.55, 1])], center=[0, 2.5, 0]),
            {"type": "PoliceStation", "PrisonPos": "cell", "ReleasedPos": "released"}]),
        obj("stationback", "Back", parent="station", pos=[0, 2.5, 3.8], components=[box([12, 5, 0.4])]),
        obj("stationleft", "Left", parent="station", pos=[-5.8, 2.5, 0], components=[box([0.4, 5, 8])]),
        obj("stationright", "Right", parent="station", pos=[5.8, 2.5, 0], components=[box([0.4, 5, 8])]),
        obj("cell", "Cell", parent="station", pos=[0, 0.05, 1]),
        obj("cellbars", "CellBars", parent="station", pos=[0, 2.5, -1], components=[
            box([11, 5, 0.2]), renderer("Box", [11, 5, 0.2], [mat([0.2, 0.2, 0.22, 0.6], transparent=True)])]),
        obj("released", "ReleasedPos", parent="station", pos=[0, 0.05, -6], rot=[0, 180, 0]),

        # The player, and what keeps it in view.
        obj("player", template="@Characters/Character", name="Player", tag="Player", pos=[0, 0.05, 0],
            components=[{"type": "Character", "characterType": "Player"}]),
        obj("seethrough", "SeeThrough", parent="player", pos=[0, 1.2, 0], components=[
            {"type": "SeeThroughObstacles", "TheCam": "camera/Camera",
             "SeeThroughMat": mat([0.6, 0.7, 0.8, 0.25], transparent=True, name="see-through")}]),
        obj("rig", "CameraRig", pos=[0, 0.05, 0], components=[{"type": "TheCam"}]),
        obj("camera", "Main Camera", parent="rig", tag="MainCamera", pos=[0, 14, -13], rot=[45, 0, 0], components=[
            {"type": "Camera", "fieldOfView": 55}, {"type": "CameraShake", "enabled": False}]),
    ] + hud() + economy() + population() + adverts() + ambient() + [
        # Queries (sight lines, obstacle rays) pass through the waypoint markers on layer 6.
        obj("layers", "LayerSettings", components=[{"type": "LayerSettings", "IgnoreRaycast": [2, 6]}]),
    ]
    return {"objects": objects}


# --- ambient motion and screenshots --------------------------------------------------------------

def ambient():
    water = mat([0.15, 0.35, 0.55, 0.9], texture="water")
    water["textureScale"] = [40, 40]
    return [
        # The phone's sea, a slowly drifting texture, is the one shown on every device; the desktop
        # version stays hidden.
        obj("sea", "Sea", components=[{"type": "Sea", "MobileSea": "water", "PcSea": "pcwater"}]),
        obj("water", "Water", parent="sea", pos=[0, -0.3, 0], components=[
            renderer("Plane", [400, 0, 400], [water]),
            {"type": "TextureMove", "DIr": [1, 0.4], "Speed": 0.03}]),
        obj("pcwater", "PcWater", parent="sea", pos=[0, -0.3, 0], active=False, components=[
            renderer("Plane", [400, 0, 400], [mat([0.1, 0.3, 0.5, 1], texture="water")])]),
        # Props that turn: a sign over the bank and a fan on the tower's roof.
        obj("banksign", "BankSign", parent="world", pos=[14, 9.2, 10], components=[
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
        # In-game captures: P without the HUD, the middle button with it.
        obj("screenshots", "ScreenShots", components=[
            {"type": "ScreenShots_InGame", "PrefixName": "Pebblequay", "MainCanvas": "hud/Canvas"},
            {"type": "Screenshot", "TheScreenT": "Default16By9"}]),
    ]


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


def atm(id, pos, rot):
    return [
        obj(id, "CashMachine", parent="world", pos=pos, rot=rot, components=[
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


def economy():
    s = atm("atm1", [6, 0, 12], [0, 180, 0]) + atm("atm2", [-6, 0, -12], [0, 0, 0])
    # A second slab across the water, reached by a bridge that a zone unlocks.
    s += [
        obj("island", "Island", parent="world", pos=[0, -0.5, 52], components=[
            box([30, 1, 20]), renderer("Box", [30, 1, 20], [mat([0.5, 0.48, 0.4, 1], texture="asphalt")])]),
        obj("bridges", "Bridges", parent="world"),
        obj("bridge", "Bridge", parent="bridges", components=[
            {"type": "Bridge", "BridgeObj": "bridgedeck", "SpendObj": "bridgezone"}]),
        obj("bridgedeck", "BridgeDeck", parent="bridge", pos=[0, -0.15, 36], components=[
            box([4, 0.3, 12.2]), renderer("Box", [4, 0.3, 12.2], [mat([0.55, 0.4, 0.25, 1], texture="planks")])]),
        obj("bridgezone", "BridgeZone", parent="bridge", pos=[0, 0, 28.5], components=[
            {"type": "SpendCash", "Amount": 200, "TheName": "BridgeZone0", "AmountText": "bridgezonetext/UiText",
             "FillImg": "bridgezonefill/UiImage",
             "spentCompleted": [{"target": "bridge/Bridge", "method": "Unlock"}]},
            box([3, 0.1, 2], center=(0, 0.05, 0)),
            renderer("Box", [3, 0.1, 2], [mat([0.95, 0.8, 0.2, 0.8], transparent=True, name="zone")], center=[0, 0.05, 0])]),
    ] + zone_texts("bridgezone")
    s += [
        obj("healthpoint", "HealthPoint", parent="world", pos=[-20, 0, 4], components=[
            {"type": "HealthCollect", "spendCash": "healthzone/SpendCash", "ShowObj": "healthitem"}]),
        obj("healthitem", "HealthItem", parent="healthpoint", pos=[0, 1, 0], components=[
            renderer("Box", [0.6, 0.6, 0.6], [mat([0.9, 0.15, 0.2, 1], name="medkit")])]),
        obj("healthzone", "HealthZone", parent="healthpoint", components=[
            {"type": "SpendCash", "Amount": 50, "AmountText": "healthzonetext/UiText", "FillImg": "healthzonefill/UiImage",
             "spentCompleted": [{"target": "healthpoint/HealthCollect", "method": "UseHealth"}]},
            box([2, 0.1, 2], center=(0, 0.05, 0)),
            renderer("Box", [2, 0.1, 2], [mat([0.9, 0.2, 0.3, 0.8], transparent=True, name="zone")], center=[0, 0.05, 0])]),
    ] + zone_texts("healthzone")
    for i, at in enumerate([[3, 0.3, 6], [4, 0.3, 6.5], [-4, 0.3, 3], [-5, 0.3, 8], [8, 0.3, -3], [2, 0.3, -8]]):
        s.append(obj(f"note{i}", template="@Cash/CashNote", pos=at, rot=[0, 37 * i, 0]))
    return s


# --- population: paths, the vicinity sensor, targets, vehicle templates ----------------------------

WAYPOINT_LAYER = 6  # meets only the sensor's layer (set up by every path when it is created)
SENSOR_LAYER = 7


def vehicle_template(name, kind, colors):
    # A kinematic box car: it drives by moving its node and needs a body for contact events. One of
    # its body models is switched on at start. The field `type` shares its name with the entry's
    # own key, so it goes in the nested "fields".
    objects = [
        obj("car", name, components=[
            {"type": "Vehicle", "fields": {"type": kind}, "LookHelper": "look",
             "CarModels": [f"model{i}" for i in range(len(colors))]},
            {"type": "Health", "ConstHealth": 200, "_Health": 200},
            {"type": "PhysicsBody", "mass": 1000, "isKinematic": True},
            {"type": "ImpactSurface", "effect": "Metal"},
            box([1.8, 1.4, 4], center=(0, 0.7, 0))]),
        obj("look", "LookHelper", parent="car", pos=[0, 1, 0]),
    ]
    for i, color in enumerate(colors):
        objects.append(obj(f"model{i}", f"Model{i}", parent="car", active=False, components=[
            renderer("Box", [1.8, 1.4, 4], [mat(color, name=f"{name} paint {i}"), mat([0.1, 0.1, 0.12, 1], name="windows")],
                     center=[0, 0.7, 0])]))
    return {"objects": objects}


def write_population_templates():
    write("assets/resources/Vehicles/Vehicle.json",
          vehicle_template("Vehicle", "Normal", [[0.8, 0.15, 0.15, 1], [0.9, 0.9, 0.85, 1], [0.2, 0.35, 0.7, 1]]))
    write("assets/resources/Vehicles/CopVeh.json", vehicle_template("CopVeh", "Cop", [[0.1, 0.12, 0.3, 1]]))


def path(id, kind, points):
    # Waypoints as a designer without the editor would lay them: positions only, already raised by
    # 0.1 m. Markers, facings and the centre come from the editing-time pass when the scene loads.
    s = [obj(id, id.capitalize(), parent="paths", components=[
        {"type": "PathBuilder", "WhichType": kind, "WaypointObjs": [f"{id}p{i}" for i in range(len(points))]}])]
    for i, (x, z) in enumerate(points):
        s.append(obj(f"{id}p{i}", f"Point{i}", parent=id, pos=[x, 0.1, z], layer=WAYPOINT_LAYER, components=[box([1, 1, 1])]))
    return s


def standing_pedestrian(id, pos, yaw):
    # Pedestrians without a walk yet: characters with their record, standing where they are put.
    return obj(id, template="@Characters/Character", name="Pedestrian", pos=pos, rot=[0, yaw, 0], components=[
        {"type": "Character", "characterType": "Npc"}, {"type": "Npc"}])


def population():
    s = path("walkeast", "Npc", [(-6, -6), (6, -6), (6, 6), (-6, 6)])
    s += path("walkwest", "Npc", [(-25, -2), (-8, -2), (-8, 9), (-25, 9)])
    s += path("ring", "vehicles", [(-26, -26), (0, -26), (26, -26), (26, 0), (26, 26), (0, 26), (-26, 26), (-26, 0)])
    s += [
        # The sensor: a trigger around the player that reaches as far as targets are offered.
        obj("sensor", "PathChecker", pos=[0, 0.05, 0], layer=SENSOR_LAYER, components=[
            {"type": "PathChecker", "TargetMan": "autotarget/AutoTargetMan"},
            {"type": "SphereShape", "radius": 10, "isTrigger": True}]),
        # Targets stand more than the sensor's 10 m from both starting points, so that nothing is
        # aimed at until the player walks up to it.
        standing_pedestrian("pedestrian1", [10, 0.05, -10], 200),
        standing_pedestrian("pedestrian2", [-6, 0.05, 14], 120),
        standing_pedestrian("pedestrian3", [-14, 0.05, 2], 60),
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
