#pragma once

namespace Engine {
class GameObject;
class Image;
class Label;
class RectTransform;
}  // namespace Engine

namespace GW {

// The elements of one layout of the story screen; each may be left empty and is then skipped.
struct StoryDataElements {
    Engine::Label* m_title = nullptr;
    // Must draw sprite markup: the case text carries the inline icons.
    Engine::Label* m_text = nullptr;
    Engine::Label* m_who = nullptr;
    Engine::Label* m_why = nullptr;
    Engine::Label* m_where = nullptr;
    Engine::Label* m_how = nullptr;
    Engine::Label* m_weapon = nullptr;
    Engine::Label* m_bodytext = nullptr;
    Engine::Image* m_genderImage = nullptr;
    // The victim figure's area; wound markers become its children.
    Engine::RectTransform* m_bodyRoot = nullptr;
    // One wound marker with a rectangle transform, copied once per wound.
    Engine::GameObject* m_woundTemplate = nullptr;
};

}  // namespace GW
