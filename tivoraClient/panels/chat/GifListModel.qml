import QtQuick 2.12

// The 16 built-in GIFs: `code` and `gifSource` are the file's name in the program's emoji folder, `name` the
// caption under it and `portrait` the stem of its still picture (code "[" + portrait + "]").
ListModel {
    id: gifListModel

    ListElement { code: "01_se.gif"; gifSource: "01_se.gif"; name: "色"; portrait: "se" }
    ListElement { code: "02_toukui.gif"; gifSource: "02_toukui.gif"; name: "暗中偷窥"; portrait: "toukui" }
    ListElement { code: "03_chigua.gif"; gifSource: "03_chigua.gif"; name: "吃瓜"; portrait: "chigua" }
    ListElement { code: "04_jianxiao.gif"; gifSource: "04_jianxiao.gif"; name: "奸笑"; portrait: "jianxiao" }
    ListElement { code: "05_meiwenti.gif"; gifSource: "05_meiwenti.gif"; name: "没问题"; portrait: "meiwenti" }
    ListElement { code: "06_qinqin.gif"; gifSource: "06_qinqin.gif"; name: "亲亲"; portrait: "qinqin" }
    ListElement { code: "07_xiadao.gif"; gifSource: "07_xiadao.gif"; name: "被吓到"; portrait: "xiadao" }
    ListElement { code: "08_lihua.gif"; gifSource: "08_lihua.gif"; name: "礼花"; portrait: "lihua" }
    ListElement { code: "09_haipa.gif"; gifSource: "09_haipa.gif"; name: "害怕"; portrait: "haipa" }
    ListElement { code: "10_jiaban.gif"; gifSource: "10_jiaban.gif"; name: "加班"; portrait: "jiaban" }
    ListElement { code: "11_kun.gif"; gifSource: "11_kun.gif"; name: "困"; portrait: "kun" }
    ListElement { code: "12_leng.gif"; gifSource: "12_leng.gif"; name: "冷"; portrait: "leng" }
    ListElement { code: "13_qiliang.gif"; gifSource: "13_qiliang.gif"; name: "凄凉"; portrait: "qiliang" }
    ListElement { code: "14_tu.gif"; gifSource: "14_tu.gif"; name: "吐"; portrait: "tu" }
    ListElement { code: "15_weiqu.gif"; gifSource: "15_weiqu.gif"; name: "委屈"; portrait: "weiqu" }
    ListElement { code: "16_zhuakuang.gif"; gifSource: "16_zhuakuang.gif"; name: "抓狂"; portrait: "zhuakuang" }
}
