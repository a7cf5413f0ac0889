import "./styles/fonts.css";
import "./styles/frame.css";
import "./styles/list.css";
import "./root/wiring";
import { bootInterface } from "./frame/boot";

bootInterface();
